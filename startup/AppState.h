#pragma once

#include <QString>

// The values every window shares for the life of the process. One instance lives in main()
// and is handed to the windows; nothing else keeps a copy.
struct AppState {
    QString APP_PATH;   // folder of the executable, no trailing separator
    QString DB_NAME;    // "NDATA.mdb" in the application folder (AppFolder: APP_PATH unless packaged)
    QString BACK_PATH;  // "Back Up" in the same folder
    QString HELP_FILE;  // APP_PATH + "/N_JY.HLP"
    QString DB_PAS;     // password in force; never logged or shown
    qint64 SEL_ID = 0;  // record handed from the list to the entry window; 0 = none
    int PAS_RESULT = 0; // outcome of the start-up prompt: 55 accepted, 13 cancelled, 0 rejected

    static constexpr int PasAccepted = 55;
    static constexpr int PasCancelled = 13;
};
