// Why something on the network failed, in words a class understands.
#pragma once

#include <string>
#include <system_error>

namespace tmavina::net {

// The common network errors in Czech: a port in use, a refused, unanswered or unreachable
// address, an unknown host name, a broken connection, a refusal by the system. port names the
// port being opened when the error may be "in use" (0: none). Any other error keeps the
// system's own text.
std::string Reason(const std::error_code& ec, int port = 0);

}  // namespace tmavina::net
