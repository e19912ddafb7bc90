#pragma once

// The names under which the desktop knows the program: the app id names the
// desktop entry, the icon, the bus name and the launcher entry alike.
namespace tavrelin::app_identity {

inline constexpr const char* AppId = "io.github.tavrelin.Tavrelin";
inline constexpr const char* DesktopFileId = "io.github.tavrelin.Tavrelin.desktop";

}  // namespace tavrelin::app_identity
