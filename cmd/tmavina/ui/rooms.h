// The rooms the finder hears on the network, founding a room, and the way to typing an address.
#pragma once

#include <span>
#include <vector>

#include "cmd/tmavina/ui/ui.h"

namespace tmavina::ui {

// An entry of the rooms screen: a room by its address, or one of the two entries below the rooms
// (founding a room, typing an address).
struct entry {
  enum class kind { room, founding, address };
  kind k = kind::address;
  std::string addr;  // of a room
};
// The entry at index i of the rooms screen showing list: the rooms, then founding, then the
// address.
entry entryAt(std::span<const proto::RoomInfo> list, int i);

struct roomsMode final : mode {
  using mode::mode;
  // The selected entry, as an index into what the last fetch listed (see follow).
  int sel = 0;
  // The entry the player last chose with ↑ or ↓ on this visit; none while no key has chosen one.
  std::optional<entry> chosen;
  // The entry selected after the last fetch, and its index then: where a chosen room that is gone
  // left the selection.
  entry shown;
  int shownAt = 0;
  std::vector<proto::RoomInfo> listed;  // the rooms last drawn

  // A new visit: no entry chosen yet.
  void enter() override;
  bool key(const term::Event& ev) override;
  std::optional<std::int64_t> draw(int w, int h) override;
  // A new list from the finder.
  bool changed() override;
  // The finder does not wake the loop, and it probes once a second.
  std::chrono::milliseconds look() const override { return std::chrono::milliseconds(250); }
  // Sets sel after a fetch of the rooms: to the entry chosen by key while it is listed; to the
  // room that took a gone chosen room's place, or the last room, or the address; with no key
  // choice to the first room, or the address when there is none. Founding is selected only
  // when chosen.
  void follow(std::span<const proto::RoomInfo> list);

 private:
  std::vector<proto::RoomInfo> fetch() const;
};

}  // namespace tmavina::ui
