#include "settings/AppContext.h"

#include "db/sqlite/SqliteConnection.h"

Connection &AppContext::db() const { return connection ? *connection : SQLConnection(); }
