// The first screen: the player's name and animal. Both stay in App, as every later screen and
// joining a room use them.
#pragma once

#include "cmd/tmavina/ui/ui.h"

namespace tmavina::ui {

struct nameMode final : mode {
  using mode::mode;
  bool key(const term::Event& ev) override;
  std::optional<std::int64_t> draw(int w, int h) override;
};

}  // namespace tmavina::ui
