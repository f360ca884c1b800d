-- The duel's rules, run by the room service in every duel room (docs/room-rules.md walks through
-- them). The server deals, judges each claim against the card's arrangement, keeps the score, ends
-- the match, names the winner, gives a walkover and agrees a rematch; the games show and pay what
-- it decided. DECK (the card ids, CardId 0 first) and STAKES (entry fee -> cards in a match) stand
-- above this text: the build writes them from the game's own deck and stake table.

owned = {
    room = {"WinCoins", "CardId", "CardNo", "DealtAt", "ClaimedCard", "ClaimedBy", "MatchNo",
            "MatchOver", "Winner", "ReplayGame"},
    player = {"score"},
}

-- A claim sooner than this after its deal (seconds) is refused: the game shows a card one second
-- after it is dealt, and with the auto-fill power-up a player may claim it the moment it shows.
local FLOOR = (settings.claim_floor_ms or 1000) / 1000
-- With log_claims set, each valid claim logs how long after its deal it came (to measure the floor).
local LOG_CLAIMS = settings.log_claims == 1
-- How long the first deal of a match waits for the second member to say it is ready.
local READY_WAIT = (settings.ready_wait_ms or 3000) / 1000
local SEATS = 2

local stakeCards     -- cards in a match by the stake fixed at creation
local cards          -- cards in the match under way
local match = 0      -- the number of the match under way or last played
local over = true    -- no match under way
local cardNo, cardId, dealtAt, settled = 0, -1, 0, 0
local claims = 0     -- cards won in this match
local shown = {}     -- card index -> true once dealt in this match
local scores = {}    -- actor -> cards won in this match
local ready = {}     -- actor -> the cards its game expects: it waits for the first deal
local rematch = {}   -- actor -> true: asked for or accepted another match
local agreed = false -- both asked for another match since the last one ended
local leaving = {}   -- actor -> true: its game wrote "scored", leaving through its own exits

local function members()
    local out = {}
    for _, m in ipairs(room.members()) do out[#out + 1] = m.actor end
    return out
end

local function deal()
    local left = {}
    for i = 0, #DECK - 1 do
        if not shown[i] then left[#left + 1] = i end
    end
    cardId = left[math.random(#left)]
    shown[cardId] = true
    cardNo = cardNo + 1
    dealtAt = room.now()
    local w = {CardId = cardId, CardNo = cardNo, DealtAt = dealtAt}
    -- The first deal of a match settles every earlier one (what the games' claim ledgers expect).
    if claims == 0 then w.ClaimedCard = cardNo - 1; settled = cardNo - 1 end
    room.set(w)
end

-- The match is as long as both games asked, when they asked the same (a test plays a short
-- match); otherwise as the stake says. A member can shorten nothing the other did not ask for.
local function matchLength()
    local asked
    for _, n in pairs(ready) do
        if asked ~= nil and n ~= asked then return stakeCards end
        asked = n
    end
    if math.type(asked) == "integer" and asked >= 1 and asked <= #DECK then return asked end
    return stakeCards
end

local function startMatch()
    cards = matchLength()
    match, over, claims, shown, scores, ready, agreed = match + 1, false, 0, {}, {}, {}, false
    for _, actor in ipairs(members()) do
        scores[actor] = 0
        room.set_player(actor, {score = 0, Rematch = 0})
    end
    room.set{MatchNo = match, MatchOver = 0, Winner = 0}
    room.timer()
    deal()
end

local function finish(winner)
    over, ready, rematch = true, {}, {}
    room.set{MatchOver = match, Winner = winner}
    room.timer()
end

-- The member with more cards, or 0 for a draw.
local function leader()
    local best, bestScore, tie = 0, -1, false
    for actor, s in pairs(scores) do
        if s > bestScore then best, bestScore, tie = actor, s, false
        elseif s == bestScore then tie = true end
    end
    return tie and 0 or best
end

local function judgeClaim(writer, text)
    if over then return false, "no match under way" end
    -- (A claim is a few bytes; a long one is refused before the pattern reads it.)
    if type(text) ~= "string" or #text > 32 then return false, "a claim is \"DEAL:ARRANGEMENT\"" end
    local no, arrangement = string.match(text, "^(%d+):(%d+)$")
    if not no or tonumber(no) ~= cardNo then return false, "a claim of another deal" end
    if settled == cardNo then return false, "the card is already won" end
    if arrangement ~= DECK[cardId + 1] then return false, "the arrangement does not match the card" end
    if room.now() - dealtAt < FLOOR then return false, "too soon after the deal" end
    if LOG_CLAIMS then room.log(string.format("claim %.3f s after the deal", room.now() - dealtAt)) end
    settled, claims = cardNo, claims + 1
    scores[writer] = (scores[writer] or 0) + 1
    room.set{ClaimedCard = cardNo, ClaimedBy = writer}
    room.set_player(writer, {score = scores[writer]})
    if claims >= cards then finish(leader()) else deal() end
    return {} -- the claim itself is not kept: the rules' write says who won
end

local function allReady()
    local n = 0
    for _, actor in ipairs(members()) do
        if not ready[actor] then return false end
        n = n + 1
    end
    return n == SEATS
end

local function readyFor(writer, asked)
    if not over then return end
    if match > 0 and not agreed then return end -- a match ended and no rematch is agreed
    ready[writer] = asked
    if allReady() then startMatch() else room.timer(READY_WAIT) end
end

local function askRematch(writer)
    if not over or match == 0 then return false, "no match to play again" end
    rematch[writer] = true
    local n = 0
    for _, actor in ipairs(members()) do
        if not rematch[actor] then return end
        n = n + 1
    end
    if n == SEATS and not agreed then
        ready, agreed = {}, true
        room.set{ReplayGame = room.now()}
    end
end

function on_create()
    local stake = room.get("WinCoins")
    stakeCards = math.type(stake) == "integer" and STAKES[stake]
    if not stakeCards then return false, "\"WinCoins\" must be one of the duel's stakes" end
    for _, key in ipairs(owned.room) do
        if key ~= "WinCoins" and room.get(key) ~= nil then return false, key .. " is the rules' to write" end
    end
    room.set{CardNo = 0, ClaimedCard = 0, MatchNo = 0}
end

function on_write(writer, target, props)
    if target == 0 then
        if props.Claim ~= nil then return judgeClaim(writer, props.Claim) end
        return
    end
    -- "scored" is a game's last write before it leaves by its own exits: that member's departure,
    -- even as an inactive seat, is for good (a member can forfeit only itself).
    if props.scored ~= nil and target == writer then leaving[writer] = true end
    if props.Ready ~= nil or props.Rematch ~= nil then
        if target ~= writer then return false, "only a member's own game says it is ready" end
        if props.Rematch == 1 then
            local refused, why = askRematch(writer)
            if refused == false then return false, why end
        end
        if props.Ready ~= nil then readyFor(writer, props.Ready) end
    end
end

function on_leave(actor, inactive)
    -- An inactive seat is kept for its time-to-live and the match goes on, unless its game said it
    -- was leaving.
    if inactive and not leaving[actor] then return end
    ready[actor], rematch[actor] = nil, nil
    if not over then
        for _, other in ipairs(members()) do
            if other ~= actor then return finish(other) end -- a walkover
        end
        finish(0)
    end
end

function on_timer()
    -- The second game never said it was ready: deal for the one that did (the other can still claim).
    if over and next(ready) ~= nil and #members() == SEATS then startMatch() end
end
