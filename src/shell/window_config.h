#pragma once
// The settings of one window as the shell creates it.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace shell {

struct WindowConfig {
  std::string label = "main";
  std::string url = "index.html";  // a path inside the page files
  std::string title;
  int width = 800;
  int height = 600;
  bool resizable = true;
  bool center = false;
  bool decorations = true;
  bool visible = true;
  bool focus = true;
  bool maximized = false;
  bool fullscreen = false;
  bool always_on_top = false;
  bool skip_taskbar = false;
};

// A picture of width x height pixels, 4 bytes a pixel (red, green, blue, alpha), rows from the top.
struct RgbaImage {
  int width = 0;
  int height = 0;
  std::span<const std::uint8_t> rgba;
};

}  // namespace shell
