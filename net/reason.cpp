/*
 * Turns an error code from a network call into a short Czech phrase for the user. Reason tests the
 * code against groups of related errors from top to bottom, and the first group that matches
 * decides the phrase. A code that fits no group gets its text from sys::ErrorText.
 */
#include "net/reason.h"

#include <asio.hpp>

#include <initializer_list>

#include "sys/sys.h"

namespace tmavina::net {

namespace {

// Asio's codes are the system's own (Winsock's on Windows, errno elsewhere); the portable
// conditions catch the same errors made elsewhere, as std::errc.
bool any(const std::error_code& ec, std::initializer_list<std::error_code> codes,
         std::initializer_list<std::errc> conditions = {}) {
  // Equality of two codes needs the same value and the same category.
  for (const auto& c : codes) {
    if (ec == c) return true;
  }
  // Comparing with std::errc goes through the categories' equivalence, so a code from another
  // category can still match.
  for (auto c : conditions) {
    if (ec == c) return true;
  }
  return false;
}

}  // namespace

std::string Reason(const std::error_code& ec, int port) {
  namespace e = asio::error;
  using std::errc;
  if (any(ec, {e::address_in_use}, {errc::address_in_use})) {
    // With port 4000 the phrase begins "port 4000"; with 0 it begins with the bare word "port".
    std::string which = port > 0 ? "port " + std::to_string(port) : std::string("port");
    return which + " už používá jiný program – neběží tu už jiná místnost?";
  }
  if (any(ec, {e::connection_refused}, {errc::connection_refused})) {
    return "na té adrese žádná místnost neběží";
  }
  if (any(ec, {e::timed_out}, {errc::timed_out})) return "počítač na té adrese neodpovídá";
  if (any(ec, {e::host_unreachable, e::network_unreachable, e::network_down},
          {errc::host_unreachable, errc::network_unreachable, errc::network_down})) {
    return "na tu adresu se odsud nedá dostat";
  }
  // std::errc has no counterparts for these resolver errors, so Asio's values stand alone.
  if (any(ec, {e::host_not_found, e::host_not_found_try_again, e::no_data})) {
    return "takový počítač v síti není";
  }
  if (any(ec,
          {e::connection_reset, e::connection_aborted, e::eof, e::broken_pipe, e::shut_down,
           e::not_connected},
          {errc::connection_reset, errc::connection_aborted, errc::broken_pipe,
           errc::not_connected})) {
    return "spojení se přerušilo";
  }
  if (any(ec, {e::access_denied, e::no_permission},
          {errc::permission_denied, errc::operation_not_permitted})) {
    return "systém to nedovolil";
  }
  return sys::ErrorText(ec);
}

}  // namespace tmavina::net
