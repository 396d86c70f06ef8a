// Setting and clearing a variable of the test process's own environment, on either system.
#pragma once

#include <cstdlib>
#include <string>

#ifdef _WIN32
#include <windows.h>
#endif

namespace tmavina::support {

#ifdef _WIN32
// Windows keeps the environment as UTF-16; what the narrow view shows follows from it.
inline std::wstring Wide(const std::string& utf8) {
  if (utf8.empty()) return {};
  int n = MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
  return w;
}
#endif

// name=value, value in UTF-8.
inline void SetEnv(const std::string& name, const std::string& value) {
#ifdef _WIN32
  _wputenv_s(Wide(name).c_str(), Wide(value).c_str());
#else
  setenv(name.c_str(), value.c_str(), 1);
#endif
}

inline void UnsetEnv(const std::string& name) {
#ifdef _WIN32
  _wputenv_s(Wide(name).c_str(), L"");  // an empty value removes the variable
#else
  unsetenv(name.c_str());
#endif
}

}  // namespace tmavina::support
