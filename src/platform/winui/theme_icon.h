// Icons of the desktop's icon theme, drawn at a fixed size: what the file-information object
// hands out as a file's small, large, shell-sized and open icons (the platform's icon handles),
// and what an image list can show.
//
// Promises:
//  - ThemeIcon tries the names in turn in the desktop's icon theme (with the themes it inherits,
//    down to hicolor) and draws the first one the theme has at the size asked; with none of them,
//    the result is empty. The application's own theme setting is as it was afterwards.
//  - The desktop's icon theme is the one the platform integration names (GNOME's, KDE's, ...);
//    where it names none or only the bare fallback hicolor (no desktop session, Qt's offscreen
//    platform), Debian's default desktop theme Adwaita when it is installed.
//  - An IconImage is a value: copies share the drawn image; an empty one has size 0.
#pragma once

#include <memory>
#include <string>
#include <vector>

namespace kw {

class ImageList;

namespace detail {
struct IconImageData;
}

// The sizes of the desktop's icons: small (lists), large (icon views, the default), and the size
// the desktop's file manager shows files at.
enum class IconSize { Small, Large, Shell };
int IconPixels(IconSize size);

class IconImage {
  public:
    IconImage();
    bool isNull() const;
    // The side of the square image in pixels (device-independent); 0 when empty.
    int size() const;
    // The theme's name of the icon drawn ("application-x-sharedlib"); empty when empty.
    const std::string& name() const;
    // The theme it was drawn from ("Adwaita").
    const std::string& theme() const;

  private:
    friend class ImageList;
    friend IconImage ThemeIcon(const std::vector<std::string>& names, IconSize size);
    std::shared_ptr<const detail::IconImageData> data_;
};

// The first of `names` that the desktop's icon theme has, drawn at `size`.
IconImage ThemeIcon(const std::vector<std::string>& names, IconSize size);

// The name of the desktop's icon theme (see above); empty when there is none at all.
std::string IconThemeName();

}  // namespace kw
