/*
 * Judges a dropped file by its name alone, without opening it.
 */
#include "canvas/core/drop_types.h"

#include <algorithm>

const std::set<std::string, std::less<>>& vxmAcceptedDropExtensions() {
  static const std::set<std::string, std::less<>> extensions = {
      "png", "jpg", "jpeg", "gif", "tiff", "tif", "heic", "heif", "webp", "bmp", "svg", "psd", "psb", "pdf"};
  return extensions;
}

bool vxmAcceptsDroppedFile(std::string_view path) {
  const size_t slash = path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  // Searching after the last slash keeps a folder's dot from counting: "/a.png/readme" is refused.
  const size_t dot = name.find_last_of('.');
  if (dot == std::string_view::npos || dot + 1 == name.size()) return false;
  std::string ext(name.substr(dot + 1));
  // Only ASCII letters are lowered, whatever the locale, so "photo.JPG" matches "jpg".
  std::transform(ext.begin(), ext.end(), ext.begin(),
                 [](unsigned char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : char(c); });
  return vxmAcceptedDropExtensions().contains(ext);
}
