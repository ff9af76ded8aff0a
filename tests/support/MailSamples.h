#pragma once
// Messages shaped as mail programs write them, for the MIME reader and the POP3 tests.
#include <QByteArray>

namespace mailsamples {

// multipart/mixed: a nested multipart/alternative (quoted-printable UTF-8 text, base64 HTML),
// then a PDF whose name is given in RFC 2231 form; the subject in Windows-1251 encoded words
// over a folded line, the sender's name in UTF-8 base64.
inline const QByteArray Invoice = "Return-Path: <maria@example.test>\n"
                                  "From: =?UTF-8?B?0JzQsNGA0ZbRjyDQn9C10YLRgNC10L3QutC+?= <maria@example.test>\n"
                                  "To: Shop <shop@example.test>, \"Doe, John\" <john@example.test>\n"
                                  "Cc: accounts@example.test (Accounts)\n"
                                  "Subject: =?windows-1251?Q?=D1=F7=B8=F2_=B9?=\n"
                                  " =?windows-1251?Q?5_=EE=F2?= 12.12\n"
                                  "Date: Sat, 12 Dec 2026 10:30:00 +0200\n"
                                  "Message-ID: <inv-5@example.test>\n"
                                  "MIME-Version: 1.0\n"
                                  "Content-Type: multipart/mixed;\n"
                                  "\tboundary=\"outer-b\"\n"
                                  "\n"
                                  "This is a multi-part message in MIME format.\n"
                                  "--outer-b\n"
                                  "Content-Type: multipart/alternative; boundary=inner-b\n"
                                  "\n"
                                  "--inner-b\n"
                                  "Content-Type: text/plain; charset=utf-8\n"
                                  "Content-Transfer-Encoding: quoted-printable\n"
                                  "\n"
                                  "=D0=94=D0=BE=D0=B1=D1=80=D0=B8=D0=B9 =D0=B4=D0=B5=D0=BD=D1=8C! =D0=A0=D0=B0=\n"
                                  "=D1=85=D1=83=D0=BD=D0=BE=D0=BA =D1=83 =D0=B2=D0=BA=D0=BB=D0=B0=D0=B4=D0=B5=\n"
                                  "=D0=BD=D0=BD=D1=96.\n"
                                  "=D0=A1=D1=83=D0=BC=D0=B0: 1 200,00 =D0=B3=D1=80=D0=BD =E2=80=94 =D0=B4=D0=\n"
                                  "=BE =D1=81=D0=BF=D0=BB=D0=B0=D1=82=D0=B8.\n"
                                  "--inner-b\n"
                                  "Content-Type: text/html; charset=\"UTF-8\"\n"
                                  "Content-Transfer-Encoding: base64\n"
                                  "\n"
                                  "PHA+0JTQvtCx0YDQuNC5INC00LXQvdGMISDQoNCw0YXRg9C90L7QuiDRgyDQstC60LvQsNC00LXQ\n"
                                  "vdC90ZYuPC9wPg==\n"
                                  "--inner-b--\n"
                                  "\n"
                                  "--outer-b\n"
                                  "Content-Type: application/pdf\n"
                                  "Content-Transfer-Encoding: base64\n"
                                  "Content-Disposition: attachment;\n"
                                  " filename*=UTF-8''%D0%A0%D0%B0%D1%85%D1%83%D0%BD%D0%BE%D0%BA%20%E2%84%965.pdf\n"
                                  "\n"
                                  "JVBERi0xLjQKAAECAwQFBgcICQoLDA0ODxAREhMUFRYXGBkaGxwdHh8gISIjJCUmJygpKissLS4v\n"
                                  "MDEyMzQ1Njc4OTo7PD0+P0BBQkNERUZHSElKS0xNTk9QUVJTVFVWV1hZWltcXV5fYGFiY2RlZmdo\n"
                                  "aWprbG1ub3BxcnN0dXZ3eHl6e3x9fn+AgYKDhIWGh4iJiouMjY6PkJGSk5SVlpeYmZqbnJ2en6Ch\n"
                                  "oqOkpaanqKmqq6ytrq+wsbKztLW2t7i5uru8vb6/wMHCw8TFxsfIycrLzM3Oz9DR0tPU1dbX2Nna\n"
                                  "29zd3t/g4eLj5OXm5+jp6uvs7e7v8PHy8/T19vf4+fr7/P3+/wolJUVPRgo=\n"
                                  "--outer-b--\n";

// What the PDF attachment of Invoice decodes to.
inline QByteArray InvoicePdf()
{
    QByteArray pdf("%PDF-1.4\n");
    for (int i = 0; i < 256; ++i)
        pdf += char(i);
    return pdf + "\n%%EOF\n";
}

// A single text part in Windows-1251, sent 8bit, as older mail programs do; a body line that
// starts with a dot (stuffed on the wire); the date with a trailing comment.
inline const QByteArray Cyrillic1251 = "From: \"Petrenko, Olena\" <olena@example.test>\n"
                                       "To: shop@example.test\n"
                                       "Subject: =?windows-1251?B?z/Do4uXyLCDs6PA=?=\n"
                                       "Date: Fri, 11 Dec 2026 08:05:09 +0000 (UTC)\n"
                                       "Content-Type: text/plain; charset=windows-1251\n"
                                       "Content-Transfer-Encoding: 8bit\n"
                                       "\n"
                                       "\xcf\xf0\xe8\xe2\xe5\xf2!\n"
                                       ".\xc7\xe0\xea\xe0\xe7 \xb9 7\n"
                                       "\n"
                                       "--\n"
                                       "\xce\xeb\xe5\xed\xe0\n";

// Names that are paths, a text file sent as an attachment, a part with no Content-Type.
inline const QByteArray Hostile = "From: x@example.test\n"
                                  "Subject: files\n"
                                  "Content-Type: multipart/mixed; boundary=\"b\"\n"
                                  "\n"
                                  "--b\n"
                                  "\n"
                                  "plain text without headers\n"
                                  "--b\n"
                                  "Content-Type: application/octet-stream; name=\"../../evil.sh\"\n"
                                  "Content-Transfer-Encoding: base64\n"
                                  "\n"
                                  "IyEvYmluL3NoCg==\n"
                                  "--b\n"
                                  "Content-Type: text/plain; charset=utf-8\n"
                                  "Content-Disposition: attachment; filename=\"C:\\\\temp\\\\notes.txt\"\n"
                                  "\n"
                                  "notes\n"
                                  "--b--\n";

// Cut off inside the base64 of its attachment: no closing boundary, no final line break.
inline const QByteArray Truncated = "From: cut@example.test\n"
                                    "Subject: =?utf-8?Q?cut_=D0=BE=D1=84?=\n"
                                    "Content-Type: multipart/mixed; boundary=\"zz\"\n"
                                    "\n"
                                    "--zz\n"
                                    "Content-Type: text/plain; charset=utf-8\n"
                                    "\n"
                                    "before the cut\n"
                                    "--zz\n"
                                    "Content-Type: image/png\n"
                                    "Content-Disposition: attachment; filename=pic.png\n"
                                    "Content-Transfer-Encoding: base64\n"
                                    "\n"
                                    "iVBORw0KGgoAAAANSUhE";

} // namespace mailsamples
