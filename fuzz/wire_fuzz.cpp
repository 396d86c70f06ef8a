// The decoders of everything that arrives from outside: game lines, discovery replies, and
// the base64 of a map. Whatever decodes must encode to a line that decodes to the same thing.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "fuzz/check.h"
#include "proto/proto.h"

using namespace tmavina;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view in(reinterpret_cast<const char*>(data), size);

  if (auto m = proto::Decode(in)) {
    std::string line = proto::Encode(*m);
    FUZZ_CHECK(line.find_first_of("\n\r<>&") == std::string::npos);
    auto again = proto::Decode(line);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(*again == *m);
    FUZZ_CHECK(proto::Encode(*again) == line);
    // The room's own writer of ticks writes the same line.
    const proto::Msg tick{.T = proto::kind::Tick, .Pos = m->Pos, .Ch = m->Ch};
    FUZZ_CHECK(proto::EncodeTickLine(m->Pos, m->Ch) == proto::EncodeLine(tick));
  }

  // A step read on its own is read as Decode reads it.
  if (auto step = proto::DecodeStep(in)) {
    auto m = proto::Decode(in);
    FUZZ_CHECK(m.has_value());
    FUZZ_CHECK(m->T == proto::kind::Step);
    FUZZ_CHECK(step->D != nullptr && step->D == proto::DirByKey(m->D));
    FUZZ_CHECK(step->Seq == m->Seq);
  }

  if (auto r = proto::DecodeRoom(in)) {
    FUZZ_CHECK(r->Addr.empty());
    std::string reply = proto::EncodeRoom(*r);
    auto again = proto::DecodeRoom(reply);
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(*again == *r);
  }

  if (auto cells = proto::Base64Decode(in)) {
    auto again = proto::Base64Decode(proto::Base64Encode(*cells));
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(*again == *cells);
  }
  return 0;
}
