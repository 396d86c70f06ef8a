// Playing in a room: its lobby, the round and its end, each frame drawn from one view of the
// client, and the question before leaving.
#pragma once

#include <memory>

#include "cmd/tmavina/ui/ui.h"

namespace tmavina::ui {

// Sensed animals blink at this period.
inline constexpr std::int64_t blinkMillis = 300;

struct playMode final : mode {
  using mode::mode;
  bool ask = false;  // the question before leaving the room shows

  // Joined anew: no question, nothing drawn yet.
  void enter() override;
  bool key(const term::Event& ev) override;
  std::optional<std::int64_t> draw(int w, int h) override;
  // A new view of the client.
  bool changed() override;

 private:
  std::shared_ptr<const client::View> drawn;  // the client's view last drawn
  bool blinking = false;                      // drawGame drew a sensed animal, which blinks

  // Leaves the room for the rooms screen, with why in the notice.
  void quit(const std::string& why);

  void drawLobby(const client::View& c, int w, int h);
  void drawGame(const client::View& c, int w, int h);
  void drawHUD(const client::View& c, int w, int h, const proto::Position& own);
  void drawMeets(const client::View& c, int x0, int x1, int h);
  void drawFlashes(const client::View& c, int center);
  void drawEnd(const client::View& c, int w, int h);
  void drawAsk();
};

}  // namespace tmavina::ui
