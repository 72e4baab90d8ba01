#pragma once
// The start-up record: filled once at start from the basic definition file
// and read by everything afterwards.

#include <QString>

namespace quenlar {

struct DBSeti_r {
    QString tablePassword;
    QString remotePassword;
    QString remoteUser;
    QString remoteDatabase;
    QString serverComputerName;
    QString computerSettingName;   // this computer's name: key S of its SET_T rows
    QString serverAddress;
    QString productName;
    QString programName;
    int mode = 0;                  // 0 local, 1 server computer, 2 client
    QString programFolder;         // without a trailing "/"
    QString dataFolder;
    QString definitionsWebFolder;  // nothing fills it
};

// The record of the run.
extern DBSeti_r DBSeti;
// The deciphered text of the basic definition file, kept for the version
// write-back and the definition key lookups.
extern QString basicDefinitionText;
// The basic definition file that was read (its letter case as on disk); the
// version write-back writes this very file.
extern QString basicDefinitionFile;

// The program's version number and its texts.
constexpr int kProgramVersion = 30189;

} // namespace quenlar
