#include "tools/PlayerPrefix.h"

#include <QCoreApplication>
#include <QFile>
#include <span>

#include "app/LocatePayload.h"
#include "tools/ToolError.h"

namespace tarvomi {

QByteArray PlayerPrefixFor(const QString& outputPath, const QString& playerPath) {
  if (outputPath.endsWith(QLatin1String(".kaf"), Qt::CaseInsensitive)) {
    return {};
  }
  const QString path = playerPath.isEmpty() ? QCoreApplication::applicationDirPath() +
                                                  QLatin1String("/tarvomi-player")
                                            : playerPath;
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    throw ToolError(QStringLiteral("%1: cannot read the player (%2); give it with --player, or "
                                   "name the output *.kaf for a bare stream")
                        .arg(path, file.errorString())
                        .toStdString());
  }
  const QByteArray player = file.readAll();
  const qint64 first = kPayloadWindowStart - 1;
  const qint64 last = kPayloadWindowStart + kPayloadWindowLength - 15;
  if (player.size() < first || player.size() > last) {
    throw ToolError(QStringLiteral("%1: the player has %2 bytes; a padded player has %3 to %4")
                        .arg(path)
                        .arg(player.size())
                        .arg(first)
                        .arg(last)
                        .toStdString());
  }
  const auto window = std::span(reinterpret_cast<const std::uint8_t*>(player.constData()),
                                static_cast<std::size_t>(player.size()))
                          .subspan(static_cast<std::size_t>(kPayloadWindowStart));
  if (LocatePayloadInWindow(window) != kPayloadNotFound) {
    throw ToolError(
        QStringLiteral("%1: the player carries an animation already").arg(path).toStdString());
  }
  return player;
}

}  // namespace tarvomi
