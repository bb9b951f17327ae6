// Paths pass between Qt and the engine in the file system's own encoding.
#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <string>

namespace velmora::app {

inline QString ToQString(const std::string& path) {
  return QFile::decodeName(QByteArray::fromStdString(path));
}

inline std::string ToLocalPath(const QString& path) {
  return QFile::encodeName(path).toStdString();
}

}  // namespace velmora::app
