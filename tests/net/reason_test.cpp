// Network errors in the words of a class.
#include <gtest/gtest.h>

#include <asio.hpp>

#include "net/reason.h"
#include "sys/sys.h"

namespace tmavina::net {
namespace {

// Several codes share one sentence: reset, abort, end of file and broken pipe all read as a broken
// connection. The wanted texts are compared whole, so a changed dash or accent fails too.
TEST(Reason, CommonErrorsInCzech) {
  namespace e = asio::error;
  const std::string inUse = "port 4748 už používá jiný program – neběží tu už jiná místnost?";
  const std::string refused = "na té adrese žádná místnost neběží";
  const std::string silent = "počítač na té adrese neodpovídá";
  const std::string unreachable = "na tu adresu se odsud nedá dostat";
  const std::string unknown = "takový počítač v síti není";
  const std::string broken = "spojení se přerušilo";
  const std::string denied = "systém to nedovolil";
  // Two error_codes are equal only when value and category both match, so a system code and a
  // portable one for the same failure are different inputs, and both need rows.
  const struct {
    std::error_code ec;
    std::string want;
  } cases[] = {
      // As Asio reports them: the system's own codes.
      {e::address_in_use, inUse},
      {e::connection_refused, refused},
      {e::timed_out, silent},
      {e::host_unreachable, unreachable},
      {e::network_unreachable, unreachable},
      {e::network_down, unreachable},
      {e::host_not_found, unknown},
      {e::host_not_found_try_again, unknown},
      {e::connection_reset, broken},
      {e::connection_aborted, broken},
      {e::eof, broken},
      {e::broken_pipe, broken},
      {e::access_denied, denied},
      {e::no_permission, denied},
      // The same errors made as portable codes.
      {std::make_error_code(std::errc::address_in_use), inUse},
      {std::make_error_code(std::errc::connection_refused), refused},
      {std::make_error_code(std::errc::timed_out), silent},
      {std::make_error_code(std::errc::host_unreachable), unreachable},
      {std::make_error_code(std::errc::connection_reset), broken},
      {std::make_error_code(std::errc::permission_denied), denied},
  };
  // The port goes in with each row, yet just the address-in-use text may carry it.
  for (const auto& c : cases) EXPECT_EQ(Reason(c.ec, 4748), c.want) << c.ec.message();

  // With no port the number drops out together with its space.
  EXPECT_EQ(Reason(e::address_in_use), "port už používá jiný program – neběží tu už jiná místnost?")
      << "no port named";
  // Anything else keeps the system's text.
  const std::error_code other = std::make_error_code(std::errc::no_buffer_space);
  // no_buffer_space has no row above. The wanted text comes from sys::ErrorText, since the
  // system's wording differs between platforms.
  EXPECT_EQ(Reason(other), sys::ErrorText(other));
}

}  // namespace
}  // namespace tmavina::net
