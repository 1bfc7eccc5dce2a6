#pragma once
#include "kestrom/localisation/MessageTable.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace kestrom {

// The text shown in Text1 for one image: the program, a blank, and the image's path in double
// quotes. The program is started with the path as its one argument, without a shell.
QString burnCommandText(const QString& burnApplication, const QString& imagePath);

// Only images whose path ends in ".iso" (exactly, lower case) are handed to the burner.
bool isBurnableImage(const QString& imagePath);

// The usual burning programs (brasero, k3b, xfburn) that are installed, as full paths;
// findProgram gives the file a program name stands for, or empty text.
QStringList installedBurners(const std::function<QString(const QString&)>& findProgram);

// The filter of the program dialog: the installed burners by name first, then every file.
QString burnProgramFilter(const QStringList& burners, const MessageTable& texts = englishMessageTable());

} // namespace kestrom
