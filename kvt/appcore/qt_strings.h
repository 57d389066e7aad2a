#pragma once
// The string table's texts and other UTF-8 strings as QString, for the windows and drawing
// routines over appcore. Header only: appcore itself does not link Qt, its Qt users do.

#include "kvt/appcore/strings.h"

#include <QString>

#include <string>

// String `id` of the table ("" for a number the table does not hold).
inline QString Res(int id) {
    return QString::fromStdString(LoadResourceString(id));
}

// A UTF-8 string as QString.
inline QString Q(const std::string& s) {
    return QString::fromStdString(s);
}
