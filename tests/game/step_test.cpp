// One step on each kind of cell, as both the room and the client's prediction play it.
#include <gtest/gtest.h>

#include <limits>

#include "game/step.h"

namespace tmavina::game {
namespace {

// One row of cells, rock outside it.
struct Row {
  std::vector<proto::Cell> cells;
  // The range check comes before the cast, as a negative x would turn into a huge index.
  proto::Cell At(std::int64_t x, std::int64_t y) const {
    if (y != 0 || x < 0 || x >= static_cast<std::int64_t>(cells.size())) return proto::Rock;
    return cells[static_cast<std::size_t>(x)];
  }
};

// The key must name a direction, because the lookup's result is dereferenced at once.
const proto::Dir& dir(std::string_view key) {
  return *proto::DirByKey(key);
}

TEST(Step, EachKindOfCell) {
  const struct {
    proto::Cell onto;
    bool moved, dug, crystal;
  } cases[] = {
      {proto::Open, true, false, false},
      {proto::Soil, true, true, false},
      {proto::Crystal, true, true, true},
      {proto::Rock, false, false, false},
      {7, true, false, false},  // a kind this program does not know is walked over
  };
  for (const auto& c : cases) {
    // The step goes right, from the open cell at 0 onto the case's cell at 1, and only rock keeps
    // it at (0, 0). A crystal counts as dug too.
    const Row row{{proto::Open, c.onto}};
    const Move m = Step(row, {0, 0}, dir("r"));
    const Point want = c.moved ? Point{1, 0} : Point{0, 0};
    EXPECT_EQ(m.To, want) << int(c.onto);
    EXPECT_EQ(m.Moved, c.moved) << int(c.onto);
    EXPECT_EQ(m.Dug, c.dug) << int(c.onto);
    EXPECT_EQ(m.Crystal, c.crystal) << int(c.onto);
    EXPECT_EQ(row.cells[1], c.onto) << "the map is the caller's to change";
  }
}

TEST(Step, TheEdgesOfTheMapAndOfTheIntegersStop) {
  const Row row{{proto::Open, proto::Open}};
  constexpr std::int64_t max = std::numeric_limits<std::int64_t>::max();
  constexpr std::int64_t min = std::numeric_limits<std::int64_t>::min();
  // The first four step off the single row, where At answers rock. The last four have no next
  // coordinate in 64 bits: max + 1 would be signed overflow, which C++ leaves undefined, so no
  // move is wanted there either.
  const struct {
    Point from;
    std::string_view d;
  } cases[] = {
      {{0, 0}, "l"},   {{1, 0}, "r"},   {{0, 0}, "u"},   {{0, 0}, "d"},
      {{max, 0}, "r"}, {{min, 0}, "l"}, {{0, min}, "u"}, {{0, max}, "d"},
  };
  for (const auto& c : cases) {
    const Move m = Step(row, c.from, dir(c.d));
    EXPECT_FALSE(m.Moved) << c.from.X << "," << c.from.Y << " " << c.d;
    EXPECT_EQ(m.To, c.from);
  }
  // A step within the same row does move, so the refusals above come from the edges.
  EXPECT_EQ(Step(row, {1, 0}, dir("l")).To, (Point{0, 0}));
}

}  // namespace
}  // namespace tmavina::game
