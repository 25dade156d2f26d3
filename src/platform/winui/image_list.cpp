// The image list: images by key, in the order added, for tab strips and list views.
#include <QApplication>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QPixmap>
#include <QStyle>
#include <algorithm>
#include <iterator>

#include "platform/winui/application.h"
#include "platform/winui/common_controls.h"
#include "platform/winui/internal.h"

namespace kw {

namespace {

// The style's image of each StandardImage, in the enumeration's order.
constexpr QStyle::StandardPixmap kStandardPixmaps[] = {
    QStyle::SP_MessageBoxInformation,  // Information
    QStyle::SP_MessageBoxWarning,      // Warning
    QStyle::SP_MessageBoxCritical,     // Critical
    QStyle::SP_MessageBoxQuestion,     // Question
    QStyle::SP_ComputerIcon,           // Computer
    QStyle::SP_DirIcon,                // Folder
    QStyle::SP_FileIcon,               // File
    QStyle::SP_DesktopIcon,            // Desktop
    QStyle::SP_TrashIcon,              // Trash
    QStyle::SP_DriveNetIcon,           // Network
    QStyle::SP_DriveHDIcon,            // Drive
    QStyle::SP_DialogHelpButton,       // Help
};
// The table is indexed by the enumerator's value, so its length must equal Help's value plus one;
// adding or removing a row without changing the enumeration to match stops the build.
static_assert(std::size(kStandardPixmaps) == static_cast<std::size_t>(StandardImage::Help) + 1,
              "one image for every StandardImage");

// A value outside the table, such as one cast from an out-of-range integer, falls back to the file
// icon rather than reading past the end.
QStyle::StandardPixmap PixmapOf(StandardImage image) {
    const auto index = static_cast<std::size_t>(image);
    return index < std::size(kStandardPixmaps) ? kStandardPixmaps[index] : QStyle::SP_FileIcon;
}

}  // namespace

namespace detail {

// A null list or an empty key gives a null icon without searching; otherwise the key is converted
// from UTF-8 and looked up in the list.
QIcon IconOf(const ImageList* images, const QString& key) {
    if (images == nullptr || key.isEmpty()) return {};
    return Access::Impl(*images).Icon(S(key));
}

}  // namespace detail

// ---- ImageList ----

namespace detail {

// Linear search in the order added; an unknown key gives a null icon, and since Put never stores a
// key twice, the first match is the only one.
QIcon ImageListImpl::Icon(const std::string& key) const {
    for (const auto& [name, icon] : images) {
        if (name == key) return icon;
    }
    return {};
}

// A key already present keeps its place and only gets the new icon; a new key goes at the end, so
// adding a, b and then a again leaves two entries in the order a, b.
void ImageListImpl::Put(const std::string& key, const QIcon& icon) {
    for (auto& [name, existing] : images) {
        if (name == key) {
            existing = icon;
            return;
        }
    }
    images.emplace_back(key, icon);
}

}  // namespace detail

// The application object is ensured first, because the Add methods build pixmaps and ask the
// application's style for icons.
ImageList::ImageList() : impl_(std::make_unique<detail::ImageListImpl>()) {
    EnsureApplication();
}
ImageList::~ImageList() = default;

// The reader detects the format from the file; a missing, unreadable or undecodable file leaves
// the list unchanged and returns false.
bool ImageList::AddFile(const std::string& key, const std::string& path) {
    QImageReader reader(Q(path));
    const QImage image = reader.read();
    if (image.isNull()) return false;
    impl_->Put(key, QIcon(QPixmap::fromImage(image)));
    return true;
}

// The bytes are encoded image data, not text; their size is narrowed to int, and a failed decode
// leaves the list as it was.
bool ImageList::AddData(const std::string& key, const std::string& bytes) {
    QImage image;
    if (!image.loadFromData(reinterpret_cast<const uchar*>(bytes.data()),
                            static_cast<int>(bytes.size()))) {
        return false;
    }
    impl_->Put(key, QIcon(QPixmap::fromImage(image)));
    return true;
}

// Always adds an entry; the image comes from the current application style, so it can look
// different under another style.
void ImageList::AddStandard(const std::string& key, StandardImage image) {
    impl_->Put(key, QApplication::style()->standardIcon(PixmapOf(image)));
}

// Only the path's existence is checked: when the provider has no icon, the style's folder or file
// icon stands in, so every existing path adds an entry.
bool ImageList::AddFileIcon(const std::string& key, const std::string& filePath) {
    const QFileInfo info(Q(filePath));
    if (!info.exists()) return false;
    QIcon icon = QFileIconProvider().icon(info);
    if (icon.isNull()) {
        icon = QApplication::style()->standardIcon(info.isDir() ? QStyle::SP_DirIcon
                                                                : QStyle::SP_FileIcon);
    }
    impl_->Put(key, icon);
    return true;
}

void ImageList::AddAppIcon(const std::string& key) {
    impl_->Put(key, detail::AppIcon());
}

bool ImageList::Exists(const std::string& key) const {
    return std::any_of(impl_->images.begin(), impl_->images.end(),
                       [&](const auto& entry) { return entry.first == key; });
}

int ImageList::Count() const {
    return static_cast<int>(impl_->images.size());
}

// Keys come back in the order first added, the same order Count counts.
std::vector<std::string> ImageList::Keys() const {
    std::vector<std::string> keys;
    for (const auto& entry : impl_->images) keys.push_back(entry.first);
    return keys;
}

void ImageList::Clear() {
    impl_->images.clear();
}

}  // namespace kw
