#pragma once
// The client's WebSocket connection on its own I/O thread (Transport.cpp holds all of Beast).
// Internal to nexo_client and nexo-bench.
//
// Thread safety: open(), send() and close() may be called from any thread. The callbacks run on
// the I/O thread, one connection's callbacks strictly in order: frames, then onClosed once.

#include <functional>
#include <memory>
#include <string>

#include "nexo/client/ServerClock.h"

namespace nexo {

struct TransportCallbacks {
    std::function<void()> onOpen;
    std::function<void(std::string&& frame)> onFrame;
    std::function<void(const std::string& reason)> onClosed;
};

struct TransportOptions {
    int connectTimeoutMs = 5000;
    int idleTimeoutMs = 10000;
    // Keepalive: a ping after half idleTimeoutMs without a message read, and every half period
    // while the connection stays quiet; one that has received nothing (a pong included) in the half
    // period after a ping is lost. Such pings keep the phase of the last message read, so clients
    // that opened together and stay idle ping together for good. With firstPingAfterMs >= 0 the
    // pings keep a phase of their own instead: the first this many milliseconds after the
    // handshake, then one every half period whatever is read. A load generator holding many idle
    // connections gives each its own phase, as independent clients have.
    int firstPingAfterMs = -1;
    std::size_t maxFrameBytes = 4 * 1024 * 1024;
    // wss:// only: a PEM file of the authorities to trust instead of the system's (a service with
    // its own certificate authority; tests). The server's name is checked either way.
    std::string caFile;
    // The local IP address to connect from (empty: the system's choice). A load generator that
    // holds more connections to one server address than one source address has ports for (about
    // 28,000 on Linux) spreads them over several, e.g. 127.0.0.2, 127.0.0.3 on loopback.
    std::string localAddress;
};

class Transport {
  public:
    virtual ~Transport() = default;
    // Connects to ws://host:port/path or wss://host:port/path and sends `firstFrame` (if any) as soon as the
    // handshake is done. A connection already open is closed first.
    virtual void open(const std::string& url, std::string firstFrame) = 0;
    // Queued frames leave in order; those queued while a write is in flight share the next one.
    virtual void send(std::string frame) = 0;
    virtual void close() = 0;
    // Drops the TCP connection without a close frame (tests of connection loss).
    virtual void abort() = 0;
    // Seconds on the local clock that the client reads arrivals and its estimate of the service's
    // clock from: the monotonic clock, unless the network is one a test runs by hand.
    virtual double localSeconds() const { return ServerClock::localSeconds(); }
};

// One I/O thread per transport unless an io pool is shared (see makeTransportPool).
std::unique_ptr<Transport> makeTransport(TransportCallbacks callbacks, TransportOptions options = {});

// Many transports on a few I/O threads (nexo-bench): each transport made by the pool shares its threads.
class TransportPool {
  public:
    virtual ~TransportPool() = default;
    virtual std::unique_ptr<Transport> make(TransportCallbacks callbacks, TransportOptions options = {}) = 0;
};
std::unique_ptr<TransportPool> makeTransportPool(int threads);
// The pool of makeTransport(): each transport on an I/O thread of its own (what a client made
// without a pool uses).
TransportPool& ownThreadTransports();

} // namespace nexo
