#pragma once
// HTTP and mail for scripts (LibNetwork.cpp).
#include "script/lib/LibCommon.h"

namespace orvanta::lib {

void HTTPGet(HostCall &c);
void HTTPGetFile(HostCall &c);
void HTTPPost(HostCall &c);
void HTTPEncode(HostCall &c);
void SendMail(HostCall &c);

} // namespace orvanta::lib
