// Lines of the wrong shape, which every decoder drops: not JSON, not an object, or a value of the
// wrong type somewhere.
#pragma once

namespace tmavina::support {

inline constexpr const char* WrongShapeLines[] = {
    "",
    "not json",
    "[1,2,3]",
    "\"hello\"",
    "42",
    R"({"t":"step","seq":"7"})",
    R"({"t":"step","seq":1.5})",
    R"({"t":"step","seq":1e3})",
    R"({"t":"step","seq":1e30})",
    R"({"t":"step","seq":9223372036854775808})",
    R"({"t":5})",
    R"({"t":"welcome","host":"true"})",
    R"({"t":"welcome","host":1})",
    R"({"t":"lobby","players":{"id":1}})",
    R"({"t":"lobby","players":[{"id":"1"}]})",
    R"({"t":"lobby","players":[7]})",
    R"({"t":"tick","ch":[{"x":1,"y":1,"c":256}]})",
    R"({"t":"tick","ch":[{"x":1,"y":1,"c":-1}]})",
    R"({"t":"start","cells":[1,2,3]})",
    R"({"t":"start","cells":"A"})",
    R"({"t":"hello"} trailing)",
    "{\"t\":\"hello\",\"name\":\"\xff\"}",
};

}  // namespace tmavina::support
