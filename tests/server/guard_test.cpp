// What one peer may cost the others, without sockets: greetings per address, players one address
// may create in a round, and lobby lines that replace each other in a queue.
#include <gtest/gtest.h>

#include "server/outbox.h"
#include "server/state.h"
#include "tests/support/rules.h"

namespace tmavina::server {
namespace {

using namespace std::chrono_literals;

using support::FakeConn;

struct Room : support::Rules {
  // The connection if the greeting was taken, null if refused.
  std::shared_ptr<FakeConn> greet(const std::string& addr, const std::string& name) {
    auto c = std::make_shared<FakeConn>(addr, false);
    bool keep = st.handle(c, {.T = proto::kind::Hello, .Name = name});
    EXPECT_EQ(keep, c->id != 0) << name;
    return keep ? c : nullptr;
  }
};

TEST(Guard, GreetingsFromOneAddressComeInABurstThenAtARate) {
  Room r;
  int taken = 0;
  for (int i = 0; i < 40; ++i)
    taken +=
        r.greet("192.0.2.1:" + std::to_string(1000 + i), "Žák " + std::to_string(i)) != nullptr;
  EXPECT_EQ(taken, 32) << "a class on one machine greets at once";
  EXPECT_EQ(r.logged("Příliš mnoho pozdravů z adresy 192.0.2.1"), 1u);
  // Other machines are not held up, IPv6 ones included.
  EXPECT_TRUE(r.greet("192.0.2.2:1000", "Jiný"));
  EXPECT_TRUE(r.greet("[2001:db8::1]:1000", "Šestka"));

  r.now += 1s;
  taken = 0;
  for (int i = 0; i < 6; ++i)
    taken += r.greet("192.0.2.1:2000", "Pozdější " + std::to_string(i)) != nullptr;
  EXPECT_EQ(taken, 4);
  EXPECT_EQ(r.logged("Příliš mnoho pozdravů"), 1u) << "retries are not news";

  // Calm again, then another burst: said once more.
  r.now += 10s;
  taken = 0;
  for (int i = 0; i < 40; ++i)
    taken += r.greet("192.0.2.1:3000", "Další " + std::to_string(i)) != nullptr;
  EXPECT_EQ(taken, 32);
  EXPECT_EQ(r.logged("Příliš mnoho pozdravů"), 2u);
}

TEST(Guard, OneAddressCreatesOnlySoManyPlayersInARound) {
  Room r;
  ASSERT_TRUE(r.greet("192.0.2.50:1", "Poctivá"));
  r.st.start(1);
  // Greeting and leaving, slowly enough for the bucket: every one would stay as an offline
  // player that every tick carries.
  int made = 0;
  for (int i = 0; i < 200; ++i) {
    r.now += 1s;
    if (auto c = r.greet("192.0.2.66:" + std::to_string(i), "Host " + std::to_string(i))) {
      ++made;
      r.st.leave(*c);
    }
  }
  EXPECT_EQ(made, 128);
  EXPECT_EQ(r.st.players().size(), 129u);
  EXPECT_EQ(r.st.positions().size(), 129u);
  EXPECT_EQ(r.logged("Z adresy 192.0.2.66 přišlo v tomto kole už 128 nových hráčů"), 1u);

  // Coming back creates nothing and is still welcome; another address may still come.
  r.now += 1s;
  auto back = r.greet("192.0.2.66:9", "host 5");
  ASSERT_TRUE(back);
  EXPECT_EQ(r.st.players().at(back->id).Name, "Host 5");
  EXPECT_TRUE(r.greet("192.0.2.51:1", "Nová"));

  // The next round starts without the offline ones and with a fresh count.
  r.st.start(2);
  EXPECT_EQ(r.st.players().size(), 3u);
  r.now += 1s;
  EXPECT_TRUE(r.greet("192.0.2.66:10", "Znovu"));
}

TEST(Outbox, ANewerLobbyReplacesOneStillWaiting) {
  auto line = [](std::string s) { return std::make_shared<const std::string>(std::move(s)); };
  Outbox out;
  std::vector<Line> batch;
  auto texts = [&] {
    std::vector<std::string> t;
    for (const Line& l : batch) t.push_back(*l);
    batch.clear();
    return t;
  };
  out.push(line("lobby1"), true);
  out.push(line("start"));
  out.push(line("lobby2"), true);
  out.push(line("tick"));
  ASSERT_EQ(out.take(batch), 3u);
  EXPECT_EQ(texts(), (std::vector<std::string>{"start", "lobby2", "tick"}));

  // One being written stays; the next one waits behind it and is replaced in turn.
  out.push(line("lobby3"), true);
  out.push(line("met"));
  out.push(line("lobby4"), true);
  out.written(3);
  out.push(line("lobby5"), true);
  ASSERT_EQ(out.take(batch), 2u);
  EXPECT_EQ(texts(), (std::vector<std::string>{"met", "lobby5"}));

  // A full queue takes lobbies in place of the waiting one, and nothing else.
  Outbox full;
  full.push(line("lobby"), true);
  for (std::size_t i = 1; i < Outbox::capacity; ++i)
    ASSERT_NE(full.push(line("x")), Outbox::Pushed::Full);
  EXPECT_EQ(full.push(line("lobby"), true), Outbox::Pushed::Queued);
  EXPECT_EQ(full.push(line("x")), Outbox::Pushed::Full);
}

TEST(Outbox, LinesBeingWrittenCountUntilEachIsWritten) {
  auto x = std::make_shared<const std::string>("x\n");
  Outbox out;
  std::vector<Line> batch;
  for (std::size_t i = 0; i < 500; ++i) out.push(x);
  ASSERT_EQ(out.take(batch), 500u);
  for (std::size_t i = 0; i < 12; ++i) ASSERT_EQ(out.push(x), Outbox::Pushed::Queued);
  // Part of the batch is out: only that part makes room, and the rest still counts.
  out.written(300);
  for (std::size_t i = 0; i < 300; ++i) ASSERT_EQ(out.push(x), Outbox::Pushed::Queued);
  EXPECT_EQ(out.push(x), Outbox::Pushed::Full);
}

TEST(Outbox, HoldsFiveHundredTwelveLinesThenCloses) {
  Outbox out;
  auto line = std::make_shared<const std::string>("x\n");
  EXPECT_EQ(out.push(line), Outbox::Pushed::Wake);
  for (std::size_t i = 1; i < Outbox::capacity; ++i) {
    ASSERT_EQ(out.push(line), Outbox::Pushed::Queued);
  }
  EXPECT_EQ(out.push(line), Outbox::Pushed::Full);
  EXPECT_EQ(out.push(line), Outbox::Pushed::Closed);
  std::vector<Line> batch;
  EXPECT_EQ(out.take(batch), 0u);

  // The writer drains, goes idle, and the next line wakes it again.
  Outbox w;
  w.push(line);
  w.push(line);
  ASSERT_EQ(w.take(batch), 2u);
  EXPECT_EQ(batch, (std::vector<Line>{line, line}));
  w.written(2);
  EXPECT_EQ(w.take(batch), 0u);
  EXPECT_EQ(w.push(line), Outbox::Pushed::Wake);

  // A writer that finished its batch says so as it looks for more: it goes idle, and the
  // whole capacity is free again.
  Outbox f;
  for (std::size_t i = 0; i < Outbox::capacity; ++i) f.push(line);
  batch.clear();
  ASSERT_EQ(f.take(batch), Outbox::capacity);
  EXPECT_EQ(f.take(batch, Outbox::capacity), 0u);
  EXPECT_EQ(f.push(line), Outbox::Pushed::Wake);
  for (std::size_t i = 1; i < Outbox::capacity; ++i) {
    ASSERT_EQ(f.push(line), Outbox::Pushed::Queued);
  }
}

}  // namespace
}  // namespace tmavina::server
