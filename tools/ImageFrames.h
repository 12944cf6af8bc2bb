#pragma once

#include <QImage>
#include <QString>
#include <QStringList>
#include <functional>

namespace tarvomi {

// Reads every picture of every file in order with Qt's image readers (all frames of an animated
// GIF) and hands each over as a 15-bit image (QImage::Format_RGB555). Throws ToolError naming
// the file that cannot be read.
void ForEachImageFrame(
    const QStringList& paths,
    const std::function<void(const QImage& frame, const QString& path)>& onFrame);

}  // namespace tarvomi
