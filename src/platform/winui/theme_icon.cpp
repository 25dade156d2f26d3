// Icons of the desktop's icon theme, through Qt's icon loader. Qt looks icons up in one theme at a
// time, the application's, in the folders the application names; to look in the desktop's theme
// and folders where the application names none, they are set for the look-up and the icon drawn
// into a pixmap at once, so nothing of it depends on them afterwards, and then the application's
// settings are put back.
#include "platform/winui/theme_icon.h"

#include <QApplication>
#include <QDir>
#include <QFileInfo>
#include <QIcon>
#include <QPixmap>
#include <QStyle>

#include "platform/winui/application.h"
#include "platform/winui/common_controls.h"
#include "platform/winui/internal.h"

namespace kw {

namespace detail {

struct IconImageData {
    QPixmap pixmap;
    int size = 0;
    std::string name;
    std::string theme;
};

}  // namespace detail

namespace {

// The folders icon themes are installed in, by the desktop's base directories: ~/.icons,
// $XDG_DATA_HOME/icons, then icons/ in each of $XDG_DATA_DIRS (by default /usr/local/share and
// /usr/share). Qt's platform integrations for desktops name the same; its offscreen platform
// names none.
QStringList DesktopIconFolders() {
    QStringList folders = {QDir::homePath() + "/.icons"};
    const QString dataHome = qEnvironmentVariable("XDG_DATA_HOME");
    folders << (dataHome.startsWith('/') ? dataHome : QDir::homePath() + "/.local/share") +
                   "/icons";
    QString dataDirs = qEnvironmentVariable("XDG_DATA_DIRS");
    if (dataDirs.isEmpty()) dataDirs = QStringLiteral("/usr/local/share:/usr/share");
    for (const QString& dir : dataDirs.split(':', Qt::SkipEmptyParts)) {
        if (dir.startsWith('/')) folders << dir + "/icons";
    }
    return folders;
}

// Qt's icon folders with the desktop's that it lacks added at the end.
QStringList IconFolders() {
    QStringList folders = QIcon::themeSearchPaths();
    for (const QString& folder : DesktopIconFolders()) {
        if (!folders.contains(folder)) folders << folder;
    }
    return folders;
}

// The theme whose index file lies in one of the icon folders.
bool ThemeInstalled(const QString& theme) {
    for (const QString& folder : IconFolders()) {
        if (QFileInfo::exists(QDir(folder).filePath(theme + "/index.theme"))) return true;
    }
    return false;
}

const std::string& EmptyText() {
    static const std::string kEmpty;
    return kEmpty;
}

}  // namespace

int IconPixels(IconSize size) {
    EnsureApplication();
    switch (size) {
        case IconSize::Small:
            return QApplication::style()->pixelMetric(QStyle::PM_SmallIconSize);
        case IconSize::Shell:
            return QApplication::style()->pixelMetric(QStyle::PM_IconViewIconSize);
        case IconSize::Large:
        default:
            return QApplication::style()->pixelMetric(QStyle::PM_LargeIconSize);
    }
}

IconImage::IconImage() = default;

bool IconImage::isNull() const {
    return data_ == nullptr;
}

int IconImage::size() const {
    return data_ ? data_->size : 0;
}

const std::string& IconImage::name() const {
    return data_ ? data_->name : EmptyText();
}

const std::string& IconImage::theme() const {
    return data_ ? data_->theme : EmptyText();
}

std::string IconThemeName() {
    EnsureApplication();
    const QString named = QIcon::themeName();
    if (!named.isEmpty() && named != QLatin1String("hicolor")) return detail::S(named);
    const QString debianDefault = QStringLiteral("Adwaita");
    if (ThemeInstalled(debianDefault)) return detail::S(debianDefault);
    return detail::S(named);
}

IconImage ThemeIcon(const std::vector<std::string>& names, IconSize size) {
    IconImage image;
    const std::string theme = IconThemeName();
    if (theme.empty()) return image;
    const int pixels = IconPixels(size);
    const QString previous = QIcon::themeName();
    const QStringList previousFolders = QIcon::themeSearchPaths();
    const QString wanted = detail::Q(theme);
    const QStringList wantedFolders = IconFolders();
    if (previousFolders != wantedFolders) QIcon::setThemeSearchPaths(wantedFolders);
    if (previous != wanted) QIcon::setThemeName(wanted);
    for (const std::string& name : names) {
        const QString key = detail::Q(name);
        if (name.empty() || !QIcon::hasThemeIcon(key)) continue;
        QPixmap pixmap = QIcon::fromTheme(key).pixmap(QSize(pixels, pixels));
        if (pixmap.isNull()) continue;
        auto data = std::make_shared<detail::IconImageData>();
        data->pixmap = std::move(pixmap);
        data->size = pixels;
        data->name = name;
        data->theme = theme;
        image.data_ = std::move(data);
        break;
    }
    if (previous != wanted) QIcon::setThemeName(previous);
    if (previousFolders != wantedFolders) QIcon::setThemeSearchPaths(previousFolders);
    return image;
}

bool ImageList::AddIcon(const std::string& key, const IconImage& icon) {
    if (icon.isNull()) return false;
    detail::Access::Impl(*this).Put(key, QIcon(icon.data_->pixmap));
    return true;
}

}  // namespace kw
