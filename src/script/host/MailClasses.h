#pragma once
// Mail boxes for scripts: TIdPOP3 reads a POP3 mail box (util/Pop3Client.h) into TIdMessage
// objects (util/MimeMessage.h), whose parts are TIdText and TIdAttachment objects and whose
// addresses are TIdEMailAddressItem objects. TLS and passwords follow settings.ini, section
// [network] (settings/NetworkSettings.h).
#include "script/engine/engine.h"
#include "script/host/QtBinding.h"

void RegisterMailClasses(orvanta::script::Engine &e, HostObjects &objects);
