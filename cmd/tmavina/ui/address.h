// The address of a room typed by hand.
#pragma once

#include "cmd/tmavina/ui/ui.h"

namespace tmavina::ui {

struct addressMode final : mode {
  using mode::mode;
  // Kept between visits: a mistyped address is mended, not typed anew.
  std::vector<char32_t> typed;

  bool key(const term::Event& ev) override;
  std::optional<std::int64_t> draw(int w, int h) override;
};

}  // namespace tmavina::ui
