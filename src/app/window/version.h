#pragma once

namespace app {

// What the Info window says about this build and this project.
inline constexpr const char* kBuildField = "v1.08, " SARVIK_BUILD_DATE;
inline constexpr const char* kLicenceField = "Лицензия MIT";
inline constexpr const char* kContactField = "Вопросы: см. README";
inline constexpr const char* kSignature = "Sarvik, 2026";

}  // namespace app
