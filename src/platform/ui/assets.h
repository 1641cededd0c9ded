#pragma once
// The images of the application's assets, by name. Each image is drawn by
// code at its size in points, so it is sharp at any scale. The catalogue
// starts with the application's own drawings ("AppIcon"); which images the
// application has is the bundle's to say, and a desktop can take the icon
// away from it, to show what happens when the application lacks it.

#include <functional>
#include <map>
#include <string>

#include "platform/geometry.h"

typedef struct _cairo cairo_t;

namespace platform::ui {

struct ImageAsset {
    CGSize size;
    // Draws the image into `cr` with its top-left corner at the origin
    // (y growing downwards) at `size`.
    std::function<void(cairo_t* cr, CGSize size)> draw;
};

class AssetCatalog {
public:
    // The assets of the application's bundle.
    static AssetCatalog& main();

    // Null when the bundle has no image of that name, or the catalogue no
    // drawing for it.
    const ImageAsset* imageNamed(const std::string& name) const;
    void setImage(const std::string& name, ImageAsset image) { images_[name] = std::move(image); }
    void removeImage(const std::string& name) { images_.erase(name); }
    // Back to the application's own images.
    void reset();

private:
    AssetCatalog() { reset(); }
    std::map<std::string, ImageAsset> images_;
};

}  // namespace platform::ui
