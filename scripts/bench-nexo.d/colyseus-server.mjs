// The peer for the side-by-side benchmark: a minimal colyseus room that relays each member's
// write to both members as a message (the same semantics as a nexo player-property write).
// @colyseus/core is the framework itself; the "colyseus" package only re-exports it together with
// optional drivers (Redis, uWebSockets, auth) that are not installed here.
import { Server, Room } from "@colyseus/core";
import { WebSocketTransport } from "@colyseus/ws-transport";

class Duel extends Room {
  maxClients = 2;
  onCreate() {
    this.onMessage("set", (client, m) => {
      this.broadcast("chg", { w: client.sessionId, k: m.k, v: m.v, t: m.t, s: m.s });
    });
  }
}

const port = Number(process.argv[2] || 2567);
const server = new Server({ transport: new WebSocketTransport() });
server.define("duel", Duel).filterBy(["fee"]);
await server.listen(port, "127.0.0.1");
console.log("colyseus ready port=" + port);
