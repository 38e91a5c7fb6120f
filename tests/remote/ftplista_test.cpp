// Reading LIST answers.

#include "remote/cftp.h"
#include "remote/ftplista.h"

#include <gtest/gtest.h>

using remote::EntradaLista;

// Checks how LIST answers become entries, then the helpers around them: the local-name filter, the
// keyed list, the megabyte text and the FILETIME conversion. Each test calls its function on fixed
// input, with no server and no state shared between tests. The reader also takes a reference date,
// because lines that show an hour leave out the year.
TEST(LeerListaFtp, ReadsUnixAndDosLines) {
  const QByteArray lista = "total 12\r\n"
                           "drwxr-xr-x   3 root     root         4096 Dec 17 05:40 carpeta con blancos\r\n"
                           "-rw-r--r--   1 1000     1000   4294967296 Jan 02  2024 grande.rar\r\n"
                           "-r--r--r--   1 owner    group          5 Mar  1 23:59 solo-lectura\r\n"
                           "lrwxrwxrwx   1 a        b              7 Dec 16 10:00 enlace -> destino\r\n"
                           "-rw-r--r--   1 a        b              1 Dec 17 10:00 .oculto\r\n"
                           "drwxr-xr-x   2 a        b           4096 Dec 17 10:00 .\r\n"
                           "drwxr-xr-x   2 a        b           4096 Dec 17 10:00 ..\r\n"
                           "01-15-24  10:30PM       <DIR>          Dos Carpeta\r\n"
                           "12-31-99  12:05AM                 1234 dos.txt\r\n"
                           "basura que no es una linea\r\n";
  const QList<EntradaLista> e = remote::LeerListaFtp(lista, QDate(2026, 12, 17));
  // Four of the eleven lines give no entry: the total, "." and "..", and the one that cannot be
  // read.
  ASSERT_EQ(e.size(), 7);
  EXPECT_EQ(e[0].nombre, QStringLiteral("carpeta con blancos"));
  EXPECT_EQ(e[0].atributos, 0x10u);
  EXPECT_EQ(e[0].modificado, QDateTime(QDate(2026, 12, 17), QTime(5, 40)));
  // This is 2 to the 32nd, one more than 32 bits can hold.
  EXPECT_EQ(e[1].tamanio, Q_INT64_C(4294967296));
  EXPECT_EQ(e[1].atributos, 0x80u);
  // A line that shows the year has no hour, so the time is midnight.
  EXPECT_EQ(e[1].modificado, QDateTime(QDate(2024, 1, 2), QTime(0, 0)));
  EXPECT_EQ(e[2].atributos, 0x01u);
  EXPECT_EQ(e[2].modificado.date(), QDate(2026, 3, 1));
  EXPECT_EQ(e[3].nombre, QStringLiteral("enlace"));
  // 0x80 as for the ordinary file above, plus 0x02 for the leading dot.
  EXPECT_EQ(e[4].atributos, 0x82u);
  EXPECT_EQ(e[5].nombre, QStringLiteral("Dos Carpeta"));
  EXPECT_EQ(e[5].atributos, 0x10u);
  EXPECT_EQ(e[5].modificado, QDateTime(QDate(2024, 1, 15), QTime(22, 30)));
  EXPECT_EQ(e[6].tamanio, 1234);
  // 12:05AM is five past midnight, and year 99 is 1999 while 24 is 2024.
  EXPECT_EQ(e[6].modificado, QDateTime(QDate(1999, 12, 31), QTime(0, 5)));
}

TEST(LeerListaFtp, AnHourLineInTheFutureBelongsToLastYear) {
  const auto e = remote::LeerListaFtp("-rw-r--r-- 1 a b 1 Dec 20 10:00 f\n", QDate(2026, 1, 5));
  ASSERT_EQ(e.size(), 1);
  // Read as 2026, December 20 would lie after January 5, 2026, so a year is taken off.
  EXPECT_EQ(e[0].modificado.date(), QDate(2025, 12, 20));
}

TEST(NombreLocalSeguro, RefusesNamesThatLeaveTheFolder) {
  for (const QString& n :
       {QString(), QStringLiteral("."), QStringLiteral(".."), QStringLiteral("../x"), QStringLiteral("a/b"),
        QStringLiteral("/etc/passwd"), QStringLiteral("a\\b"), QStringLiteral("a") + QChar(0) + QStringLiteral("b")})
    EXPECT_FALSE(remote::NombreLocalSeguro(n)) << n.toStdString();
  // Two leading dots are accepted when more follows; just the exact name ".." is refused.
  for (const QString& n : {QStringLiteral("a.rar"), QStringLiteral("..a"), QStringLiteral("con blancos")})
    EXPECT_TRUE(remote::NombreLocalSeguro(n)) << n.toStdString();
}

TEST(cDirList, KeysIgnoreCaseAndKeepTheFirst) {
  remote::cDirList l;
  ASSERT_NE(l.Add(0x21, {}, {}, {}, 10, QStringLiteral("A.rar")), nullptr);
  // The key is already taken, so Add returns null and the first entry stays.
  EXPECT_EQ(l.Add(0x80, {}, {}, {}, 20, QStringLiteral("a.RAR")), nullptr);
  ASSERT_EQ(l.Count(), 1);
  const remote::cDirItem* it = l.Item(1);
  // 0x21 is 0x20 for Archive plus 0x01 for ReadOnly.
  EXPECT_TRUE(it->ReadOnly && it->Archive);
  EXPECT_FALSE(it->Hidden || it->System || it->Directory || it->Normal || it->Temporary || it->Compressed || it->Offline);
  // Positions start at 1, and both 0 and one past the end give null.
  EXPECT_EQ(l.Item(2), nullptr);
  EXPECT_EQ(l.Item(0), nullptr);
}

TEST(MuestraMB, FormatsMegabytesWithTwoDecimals) {
  // Below one there is no leading zero: 524288 of 1048576 bytes is ".50".
  EXPECT_EQ(remote::MuestraMB(0, 1048576), QStringLiteral(".00 de 1.00 MB"));
  EXPECT_EQ(remote::MuestraMB(524288, Q_INT64_C(5) * 1024 * 1048576), QStringLiteral(".50 de 5,120.00 MB"));
}

TEST(FileTimeAFecha, TheSuitesZeroDateIsZero) {
  // 1899-12-30 00:00 local time as a FILETIME.
  const QDateTime local(QDate(1899, 12, 30), QTime(0, 0));
  const qint64 ms = local.toUTC().toMSecsSinceEpoch();
  // Milliseconds become units of 100 ns, then the origin moves from 1970 to 1601.
  const qint64 ft = ms * 10000 + Q_INT64_C(116444736000000000);
  EXPECT_NEAR(remote::FileTimeAFecha(ft), 0.0, 1e-9);
}
