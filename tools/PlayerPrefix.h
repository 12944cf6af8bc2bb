#pragma once

#include <QByteArray>
#include <QString>

namespace tarvomi {

// The player program that goes in front of a stream written to `outputPath`: nothing when the
// name ends in ".kaf" (a bare stream), else the padded player at `playerPath`, or beside this
// tool when that is empty. Throws ToolError when the player is missing or not a padded player
// (its length must put an appended stream inside the payload window, and it must not carry a
// stream already).
QByteArray PlayerPrefixFor(const QString& outputPath, const QString& playerPath);

}  // namespace tarvomi
