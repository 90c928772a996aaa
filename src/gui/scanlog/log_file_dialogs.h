#pragma once
// The file dialogs of the scanning-log commands. Callers take them as
// std::function values, so that tests can answer with a path instead.

#include <QString>
#include <functional>
#include <string>

class QWidget;

namespace salvage::gui {

// (parent, filter) -> the chosen path; empty on Cancel.
using LogFileChooser = std::function<std::string(QWidget* parent, const QString& filter)>;

// Save: the folder must exist, an existing file is confirmed before it is
// replaced, and a name without a suffix gets `defaultSuffix`.
std::string chooseLogToSave(QWidget* parent, const QString& filter, const QString& defaultSuffix);

// Open: the file must exist.
std::string chooseLogToOpen(QWidget* parent, const QString& filter);

}  // namespace salvage::gui
