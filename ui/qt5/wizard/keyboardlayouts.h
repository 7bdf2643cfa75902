// The X keyboard layouts the wizard offers: code -> display name, in code
// order.  A row number of the keyboard page counts entries in that order.
#pragma once

#include <QByteArray>
#include <QMap>

extern const QMap<QByteArray, QByteArray> keyboardLayouts;
