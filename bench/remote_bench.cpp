// Remote delivery against the system's curl, side by side in one run, on
// the same loopback peers: the HTTP upload of 1 and 4 GiB to the fixture
// file service (it reads and discards the body), and the FTP put and get of
// 1 GiB with the same pyftpdlib server. Each benchmark runs the program's
// client and curl as child processes (the program's side is this binary
// re-started with a "--hijo-..." switch) and reports both speeds, their
// ratio (goal: 0.9 or better) and each side's peak resident memory (goal for
// the HTTP upload: 64 MB or less, the same at 1 and 4 GiB).
//
// What is compared: each side's own time for the transfer, from its first
// connection to the end (curl's "time_total"; the program's client times its
// login and its upload or download call, folder and size checks and the
// rename included; for FTP neither the client's one-time library start-up
// nor the QUIT it sends on closing, as curl's figure leaves both out).
// Starting a process is not part of a transfer, and this binary loads
// several times more libraries than curl does; "ratio_wall" shows the ratio
// of the whole process lifetimes beside it. Before each child: the files the
// transfers write are removed (nobody pays for replacing the other's file),
// dirty pages are written out (nobody pays for the other's write-back), and
// the order of the two alternates between repetitions. Peak memory is
// measured by a small launcher (zq_medir_proceso), as a child's figure never
// falls below its parent's.
//
// Files go to ZQ_REMOTE_BENCH_DIR (default: the current folder); the upload
// sources are sparse files, the FTP server writes real ones. Run with
// --benchmark_repetitions=3 (or more) and read the medians.

#include "remote/ajustes.h"
#include "remote/cftp.h"
#include "remote/kestarchivos.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QProcess>

#include <unistd.h>

#include <cstdio>
#include <utility>

namespace {

constexpr qint64 kGiB = qint64(1) << 30;
const QString kUsuario = QStringLiteral("bench"), kClave = QStringLiteral("bench-clave");

class ConfigFija final : public remote::Configuracion {
 public:
  QMap<QString, QString> filas;
  QString CfgQX(const QString& c) override { return filas.value(c, QStringLiteral(" ")); }
};

QString Carpeta() {
  const QString d = qEnvironmentVariable("ZQ_REMOTE_BENCH_DIR");
  return d.isEmpty() ? QDir::currentPath() : d;
}

QString Disperso(qint64 n) {
  const QString p = Carpeta() + QStringLiteral("/remote_bench_%1.bin").arg(n);
  QFile f(p);
  if (f.size() != n && f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
    f.write("inicio");
    f.resize(n);
  }
  return p;
}

struct Corrida {
  double segundos = 0;       // the transfer, as the child timed it
  double segundosTotal = 0;  // the whole process
  long rssKb = 0;
  int salida = -1;
};

// Runs a program through the launcher and waits for it: its own time for the
// transfer (a "ZQ_SEGUNDOS <s>" line on its output), the wall time of the
// process, its peak memory and exit code.
Corrida Ejecutar(const QStringList& args) {
  Corrida c;
  QProcess p;
  p.start(QStringLiteral(ZQ_MEDIR_PROCESO_EXE), args);
  if (!p.waitForFinished(-1)) return c;
  const QByteArray out = p.readAllStandardOutput(), err = p.readAllStandardError();
  const qsizetype i = err.lastIndexOf("ZQ_PROCESO ");
  if (i < 0) return c;
  const QList<QByteArray> campos = err.mid(i).split('\n').first().split(' ');
  if (campos.size() < 4) return c;
  c.salida = campos[1].toInt();
  c.rssKb = campos[2].toLong();
  c.segundosTotal = campos[3].toDouble();
  const qsizetype j = out.lastIndexOf("ZQ_SEGUNDOS ");
  if (j < 0) {
    c.salida = -1;
    return c;
  }
  c.segundos = out.mid(j + 12).split('\n').first().trimmed().toDouble();
  if (c.salida != 0) fprintf(stderr, "%s%s", out.constData(), err.constData());
  return c;
}

// Runs both sides, alternating which goes first, each after the files the
// transfers write are gone and dirty pages are on disk.
std::pair<Corrida, Corrida> Ambos(const QStringList& nuestro, const QStringList& curl, const QStringList& borrar) {
  static int vez = 0;
  auto correr = [&](const QStringList& args) {
    for (const QString& f : borrar) QFile::remove(f);
    ::sync();
    return Ejecutar(args);
  };
  Corrida a, b;
  if (vez++ % 2 == 0) {
    a = correr(nuestro);
    b = correr(curl);
  } else {
    b = correr(curl);
    a = correr(nuestro);
  }
  return {a, b};
}

class Par {
 public:
  ~Par() {
    for (QProcess* p : {&http_, &ftp_}) {
      p->kill();
      p->waitForFinished(5000);
    }
  }
  static Par& get() {
    static Par p;
    return p;
  }
  int httpPort = 0, ftpPort = 0;
  QString ftpRaiz;

 private:
  Par() {
    ftpRaiz = Carpeta() + QStringLiteral("/remote_bench_ftp");
    QDir().mkpath(ftpRaiz);
    httpPort = Arrancar(http_, QStringLiteral(ZQ_HTTP_FIXTURE_EXE),
                        {QStringLiteral("--port"), QStringLiteral("0"), QStringLiteral("--storage"),
                         Carpeta() + QStringLiteral("/remote_bench_http"), QStringLiteral("--discard-uploads"),
                         QStringLiteral("--user"), kUsuario, QStringLiteral("--pass"), kClave});
    ftpPort = Arrancar(ftp_, QStringLiteral("/usr/bin/python3"),
                       {QStringLiteral(ZQ_FTP_FIXTURE_PY), QStringLiteral("--port"), QStringLiteral("0"),
                        QStringLiteral("--root"), ftpRaiz, QStringLiteral("--user"), kUsuario, QStringLiteral("--pass"),
                        kClave});
  }
  static int Arrancar(QProcess& p, const QString& prog, const QStringList& args) {
    p.start(prog, args);
    p.waitForStarted();
    QByteArray out;
    for (int i = 0; i < 50 && !out.contains('\n'); ++i) {
      p.waitForReadyRead(200);
      out += p.readAllStandardOutput();
    }
    const qsizetype i = out.indexOf("LISTENING ");
    return i < 0 ? 0 : out.mid(i + 10).trimmed().toInt();
  }
  QProcess http_, ftp_;
};

QString Base() { return QStringLiteral("http://127.0.0.1:%1").arg(Par::get().httpPort); }

void Informar(benchmark::State& s, qint64 bytes, const Corrida& nuestro, const Corrida& curl) {
  if (nuestro.salida != 0 || nuestro.segundos <= 0) s.SkipWithError("the program's client failed");
  if (curl.salida != 0 || curl.segundos <= 0) s.SkipWithError("curl failed");
  const double mbNuestro = double(bytes) / 1048576.0 / nuestro.segundos;
  const double mbCurl = double(bytes) / 1048576.0 / curl.segundos;
  s.SetIterationTime(nuestro.segundos);
  s.counters["zq_MBps"] = mbNuestro;
  s.counters["curl_MBps"] = mbCurl;
  s.counters["ratio"] = mbNuestro / mbCurl;
  s.counters["ratio_wall"] = curl.segundosTotal / nuestro.segundosTotal;
  s.counters["zq_peak_rss_MB"] = double(nuestro.rssKb) / 1024.0;
  s.counters["curl_peak_rss_MB"] = double(curl.rssKb) / 1024.0;
}

void BM_HttpUpload(benchmark::State& s) {
  const qint64 n = s.range(0) * kGiB;
  const QString archivo = Disperso(n);
  // curl gets the login the program's client makes.
  ConfigFija cfg;
  cfg.filas[QStringLiteral("KESTARCHIVOS_URL")] = Base();
  cfg.filas[QStringLiteral("KESTARCHIVOS_USER")] = kUsuario;
  cfg.filas[QStringLiteral("KESTARCHIVOS_PASS")] = kClave;
  plat::ScopedService<remote::Configuracion> g(cfg);
  remote::ReiniciarSesionArchivos();
  if (!remote::LoginArchivos() || !remote::AsegurarCarpetaCliente(QStringLiteral("BENCH"))) {
    s.SkipWithError("login to the fixture failed");
    return;
  }
  const remote::SesionArchivos ses = remote::gSesionArchivos();
  for (auto _ : s) {
    const auto [nuestro,
                curl] = Ambos({QCoreApplication::applicationFilePath(), QStringLiteral("--hijo-http"), Base(), archivo},
                              {QStringLiteral("curl"),
                               QStringLiteral("-sS"),
                               QStringLiteral("-f"),
                               QStringLiteral("-o"),
                               QStringLiteral("/dev/null"),
                               QStringLiteral("-w"),
                               QStringLiteral("ZQ_SEGUNDOS %{time_total}\n"),
                               QStringLiteral("-X"),
                               QStringLiteral("POST"),
                               QStringLiteral("-T"),
                               archivo,
                               QStringLiteral("-H"),
                               QStringLiteral("Content-Type: application/octet-stream"),
                               QStringLiteral("-H"),
                               QStringLiteral("Expect:"),
                               QStringLiteral("-H"),
                               QStringLiteral("Cookie: ") + ses.cookies,
                               QStringLiteral("-H"),
                               QStringLiteral("X-CSRF-Token: ") + ses.token,
                               Base() + QStringLiteral("/upload?p=CLIENTES%2FBENCH%2FBACKUP&filename=curl.bin")},
                              {});
    Informar(s, n, nuestro, curl);
  }
}
BENCHMARK(BM_HttpUpload)->Arg(1)->Arg(4)->Iterations(1)->Unit(benchmark::kSecond)->UseManualTime();

QString UrlFtp(const QString& nombre) {
  return QStringLiteral("ftp://%1:%2@127.0.0.1:%3/%4").arg(kUsuario, kClave).arg(Par::get().ftpPort).arg(nombre);
}

void BM_FtpPut(benchmark::State& s) {
  const QString archivo = Disperso(kGiB);
  const QString raiz = Par::get().ftpRaiz + QLatin1Char('/');
  for (auto _ : s) {
    const auto [nuestro, curl] = Ambos({QCoreApplication::applicationFilePath(), QStringLiteral("--hijo-ftp-put"),
                                        QString::number(Par::get().ftpPort), archivo},
                                       {QStringLiteral("curl"), QStringLiteral("-sS"), QStringLiteral("-w"),
                                        QStringLiteral("ZQ_SEGUNDOS %{time_total}\n"), QStringLiteral("-T"), archivo,
                                        UrlFtp(QStringLiteral("curl.bin"))},
                                       {raiz + QStringLiteral("zq.bin"), raiz + QStringLiteral(".zq-zq.bin.part"),
                                        raiz + QStringLiteral("curl.bin")});
    Informar(s, kGiB, nuestro, curl);
  }
}
BENCHMARK(BM_FtpPut)->Iterations(1)->Unit(benchmark::kSecond)->UseManualTime();

void BM_FtpGet(benchmark::State& s) {
  const QString remoto = Par::get().ftpRaiz + QStringLiteral("/fuente.bin");
  if (QFileInfo(remoto).size() != kGiB) QFile::copy(Disperso(kGiB), remoto);
  const QString destino = Carpeta() + QStringLiteral("/remote_bench_bajado.bin");
  for (auto _ : s) {
    const auto [nuestro, curl] = Ambos({QCoreApplication::applicationFilePath(), QStringLiteral("--hijo-ftp-get"),
                                        QString::number(Par::get().ftpPort), destino},
                                       {QStringLiteral("curl"), QStringLiteral("-sS"), QStringLiteral("-w"),
                                        QStringLiteral("ZQ_SEGUNDOS %{time_total}\n"), QStringLiteral("-o"), destino,
                                        UrlFtp(QStringLiteral("fuente.bin"))},
                                       {destino});
    Informar(s, kGiB, nuestro, curl);
  }
  QFile::remove(destino);
}
BENCHMARK(BM_FtpGet)->Iterations(1)->Unit(benchmark::kSecond)->UseManualTime();

// The program's side of each benchmark, in a process of its own; it prints
// the time of the transfer as "ZQ_SEGUNDOS <s>". An FTP transfer is timed
// as curl's time_total counts its own: from the connection to the end of the
// transfer, the checks after it included; neither the library's one-time
// start-up (curl's figure starts after it) nor the QUIT sent when the
// client goes away (curl sends it after its figure is taken).
int Hijo(const QStringList& a) {
  QElapsedTimer t;
  bool ok = false;
  qint64 ns = 0;
  if (a[1] == QStringLiteral("--hijo-http")) {
    ConfigFija cfg;
    cfg.filas[QStringLiteral("KESTARCHIVOS_URL")] = a[2];
    cfg.filas[QStringLiteral("KESTARCHIVOS_USER")] = kUsuario;
    cfg.filas[QStringLiteral("KESTARCHIVOS_PASS")] = kClave;
    plat::ScopedService<remote::Configuracion> g(cfg);
    t.start();
    ok = remote::SubirArchivoHTTP(a[3], QStringLiteral("BENCH"), QStringLiteral("zq.bin"));
    ns = t.nsecsElapsed();
  } else {
    remote::cFTP ftp;
    ftp.SetTransferBinary();
    ftp.SetModePassive();
    QString local = a[3];
    QString remoto = a[1] == QStringLiteral("--hijo-ftp-put") ? QStringLiteral("zq.bin") : QStringLiteral("fuente.bin");
    t.start();
    ok = ftp.OpenConnection(QStringLiteral("127.0.0.1"), kUsuario, kClave, a[2]) &&
         (a[1] == QStringLiteral("--hijo-ftp-put") ? ftp.FTPUploadFile(local, remoto) : ftp.FTPDownloadFile(local, remoto));
    ns = t.nsecsElapsed();
  }
  if (!ok) return 1;
  printf("ZQ_SEGUNDOS %.6f\n", double(ns) / 1e9);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  const QStringList a = app.arguments();
  if (a.size() >= 4 && a[1].startsWith(QStringLiteral("--hijo-"))) return Hijo(a);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
