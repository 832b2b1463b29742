#pragma once
// Grabs of widgets kept for looking at: saved as PNG files in the folder VC_PICTURES_DIR names,
// nothing without it.

#include <cstdlib>
#include <filesystem>

#include <QImage>
#include <QString>

namespace vc::test {

inline void KeepPicture(const QImage& image, const char* name) {
    if (const char* dir = std::getenv("VC_PICTURES_DIR"))
        image.save(QString::fromStdString((std::filesystem::path(dir) / name).string()), "PNG");
}

}  // namespace vc::test
