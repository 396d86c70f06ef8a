// The client's handling of whatever a server sends, the player's steps, the screens' queries,
// the interface drawing the result and the bot's planner on it. Nothing may overflow or grow
// without bound.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "cmd/tmavina/ui/play.h"
#include "cmd/tmavina/ui/ui.h"
#include "fuzz/check.h"
#include "term/memory_screen.h"
#include "tests/support/client.h"
#include "tools/bot.h"

using namespace tmavina;
using client::TestAccess;

namespace {

// Values come from four ranges: on or near a map (sides go up to 24), within 8 of either end of
// the 64-bit integers, or anywhere at all. The two ends are there because a sum such as x + dx
// overflows only close to them.
std::int64_t coordinate(FuzzedDataProvider& in) {
  constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
  switch (in.ConsumeIntegralInRange<int>(0, 3)) {
    case 0:
      return in.ConsumeIntegralInRange<std::int64_t>(-3, 30);
    case 1:
      return max - in.ConsumeIntegralInRange<std::int64_t>(0, 8);
    case 2:
      return min + in.ConsumeIntegralInRange<std::int64_t>(0, 8);
    default:
      return in.ConsumeIntegral<std::int64_t>();
  }
}

// IDs stay within 0 to 6, the range that the Welcome and Lobby messages draw from, so positions
// often name a known player. The same ID may also turn up twice in one list.
std::vector<proto::Position> positions(FuzzedDataProvider& in) {
  std::vector<proto::Position> out;
  for (int n = in.ConsumeIntegralInRange<int>(0, 6); n > 0; --n) {
    out.push_back({.ID = in.ConsumeIntegralInRange<std::int64_t>(0, 6),
                   .X = coordinate(in),
                   .Y = coordinate(in),
                   .Group = in.ConsumeIntegralInRange<std::int64_t>(0, 6),
                   .Score = in.ConsumeIntegral<std::int64_t>(),
                   .Online = in.ConsumeBool(),
                   .Seq = in.ConsumeIntegral<std::int64_t>()});
  }
  return out;
}

std::vector<proto::Meet> meets(FuzzedDataProvider& in) {
  // Either a short list of up to 4 meets or a long one of up to 12000; the long ones put weight on
  // the bound that check() holds against MeetsMax.
  std::vector<proto::Meet> out(in.ConsumeBool() ? in.ConsumeIntegralInRange<std::size_t>(0, 4)
                                                : in.ConsumeIntegralInRange<std::size_t>(0, 12000));
  for (auto& m : out) m = {in.ConsumeIntegral<std::int64_t>(), 1, 0};
  return out;
}

// Case 0 sends random text through the decoder. The other cases build a message of one kind
// directly, so the input need not spell out a valid line to reach the client's handling of it.
proto::Msg message(FuzzedDataProvider& in) {
  static const char* phases[] = {"lobby", "game", "end", ""};
  proto::Msg m;
  switch (in.ConsumeIntegralInRange<int>(0, 7)) {
    case 0: {
      auto line = in.ConsumeRandomLengthString(400);
      // Text that does not decode still yields a message, the default one, and it is applied like
      // the others.
      if (auto d = proto::Decode(line)) return *d;
      return m;
    }
    case 1:
      return {.T = proto::kind::Welcome,
              .ID = in.ConsumeIntegralInRange<std::int64_t>(0, 6),
              .Host = in.ConsumeBool()};
    case 2: {
      m.T = proto::kind::Lobby;
      m.Phase = phases[in.ConsumeIntegralInRange<int>(0, 3)];
      for (int n = in.ConsumeIntegralInRange<int>(0, 5); n > 0; --n) {
        m.Players.push_back({.ID = in.ConsumeIntegralInRange<std::int64_t>(0, 6),
                             .Name = in.ConsumeRandomLengthString(20),
                             .Animal = in.ConsumeRandomLengthString(9),
                             .Online = in.ConsumeBool(),
                             .Score = in.ConsumeIntegral<std::int64_t>()});
      }
      return m;
    }
    case 3: {
      m.T = proto::kind::Start;
      m.W = in.ConsumeIntegralInRange<std::int64_t>(-1, 24);
      m.H = in.ConsumeIntegralInRange<std::int64_t>(-1, 24);
      // The count first agrees with the size, such as 576 cells for 24 × 24, and is 0 when either
      // side is not positive. Half of the choices then replace it with 0 to 600, which gives maps
      // whose cells do not fit their size.
      std::size_t cells = m.W > 0 && m.H > 0 ? static_cast<std::size_t>(m.W * m.H) : 0;
      if (in.ConsumeBool()) cells = in.ConsumeIntegralInRange<std::size_t>(0, 600);
      for (std::size_t i = 0; i < cells; ++i)
        m.Cells.push_back(in.ConsumeIntegralInRange<int>(0, 4));
      m.Pos = positions(in);
      m.Meets = meets(in);
      return m;
    }
    case 4:
      m.T = proto::kind::Tick;
      for (int n = in.ConsumeIntegralInRange<int>(0, 6); n > 0; --n) {
        m.Ch.push_back({coordinate(in), coordinate(in),
                        static_cast<proto::Cell>(in.ConsumeIntegralInRange<int>(0, 4))});
      }
      m.Pos = positions(in);
      return m;
    case 5:
      m.T = proto::kind::Met;
      m.Meets = meets(in);
      return m;
    case 6:
      return {.T = proto::kind::Text, .Text = in.ConsumeRandomLengthString(60)};
    default:
      return {.T = proto::kind::End, .Elapsed = in.ConsumeIntegral<std::int64_t>()};
  }
}

void check(client::Client& client, bot::Brain& brain, client::Time now) {
  // The shared pointer has to stay in scope: c refers into the view it holds.
  std::shared_ptr<const client::View> shown = client.Latest();
  const client::View& c = *shown;
  FUZZ_CHECK(c.Meets.size() <= client::MeetsMax && c.Flashes.size() <= client::FlashesMax);
  FUZZ_CHECK(c.MeetCount >= static_cast<std::int64_t>(c.Meets.size()));
  FUZZ_CHECK(c.Texts.size() <= 4);
  // This holds without a map as well, where 0 × 0 asks for no cells.
  FUZZ_CHECK(c.Cells.size() == static_cast<std::size_t>(c.W * c.H));
  FUZZ_CHECK(c.Seen.empty() || c.Seen.size() == c.Cells.size());
  auto me = c.Me();
  for (const auto& [id, p] : c.Pos) {
    FUZZ_CHECK(id == p.ID);
    int sees = c.Sees(p);
    FUZZ_CHECK(sees >= 0 && sees <= 2);
    // The results of these three calls are dropped on purpose: they only have to survive the
    // coordinates, which may lie at the ends of the integers.
    c.Player(id);
    c.At(p.X, p.Y);
    c.IsSeen(p.X, p.Y);
  }
  auto [mine, total] = c.Group();
  FUZZ_CHECK(mine >= 0 && mine <= total && total <= static_cast<int>(c.Pos.size()));
  auto radar = c.Radar();
  FUZZ_CHECK(radar.Level >= 0 && radar.Level <= 5);
  // Levels 0 to 2 come without an arrow, levels 3 to 5 with one.
  FUZZ_CHECK(radar.Arrow.empty() == (radar.Level < 3));
  FUZZ_CHECK(c.Scores().size() == c.Players.size());
  c.ActiveFlashes();
  std::string d = brain.Next(c, now);
  if (!d.empty()) {
    const proto::Dir* dir = proto::DirByKey(d);
    // This must come before the next check, which reads through both dir and me.
    FUZZ_CHECK(dir != nullptr && me.has_value());
    FUZZ_CHECK(c.At(me->X + dir->DX, me->Y + dir->DY) != proto::Rock);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  // Time passes only through Advance, and the wall clock below is a constant, so a kept input
  // replays the same run.
  auto clock = std::make_shared<client::ManualClock>();
  term::MemoryScreen screen(in.ConsumeIntegralInRange<int>(1, 140),
                            in.ConsumeIntegralInRange<int>(1, 40));
  ui::App u(screen, in.ConsumeBool(),
            {.wallMillis = [] { return std::int64_t{1'700'000'000'000}; }});
  u.show<ui::playMode>();
  u.client = std::make_unique<client::Client>(clock);
  client::Client& c = *u.client;
  bot::Brain brain;

  // The loop stops when the input runs out. From then on the provider would hand out the lowest
  // value of each range, and the remaining operations would all be alike.
  for (int op = 0; op < 200 && in.remaining_bytes() > 0; ++op) {
    switch (in.ConsumeIntegralInRange<int>(0, 3)) {
      case 0:
      case 1:
        TestAccess::Apply(c, message(in));
        break;
      case 2:
        c.Move(proto::Dirs[in.ConsumeIntegralInRange<std::size_t>(0, proto::Dirs.size() - 1)]);
        break;
      default:
        clock->Advance(std::chrono::milliseconds(in.ConsumeIntegralInRange<int>(0, 4000)));
        TestAccess::Pump(c);
        break;
    }
    // The checks run after every operation and ahead of the drawing, so a broken view is reported
    // as a failed invariant before the interface works on it.
    check(c, brain, clock->Now());
    u.draw();
  }
  return 0;
}
