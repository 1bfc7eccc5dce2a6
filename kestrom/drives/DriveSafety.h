#pragma once
#include "kestrom/localisation/MessageTable.h"
#include "platform/DeviceContents.h"
#include "platform/Drives.h"

#include <QChar>
#include <QMap>
#include <QString>
#include <vector>

namespace kestrom {

// The identity behind each letter (platform::DriveEntry::identity), as the drive selector
// lists them: what a later write checks the letter against.
using DriveIdentities = QMap<QChar, QString>;
DriveIdentities driveIdentities(const std::vector<platform::DriveEntry>& drives);

// Why a write to the drive of driveEntry (its first character is the letter) must not go ahead,
// as one line for the user; empty when it may. Refused: a letter whose identity differs from
// listedIdentity (when that is not empty), a block device the system uses (the platform's
// reason, which names the mount point). A letter that names no drive is left to the tool,
// which cannot open it and writes nothing.
// texts: the message table the refusal's words come from.
QString driveWriteRefusal(const QString& appFolder, const QString& driveEntry, const QString& listedIdentity,
                          const MessageTable& texts = englishMessageTable());

// True when the drive holds an empty WBFS partition: the one case Format may wipe without
// saying what the drive holds.
bool isEmptyWbfs(const platform::DeviceContents& contents);

// What the drive holds, line by line, for the Format question: its size, partition table, file
// system type and label, or that it holds games or nothing known.
QString driveContentsText(const platform::DeviceContents& contents,
                          const MessageTable& texts = englishMessageTable());

} // namespace kestrom
