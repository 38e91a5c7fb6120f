/*
 * Runs the modal list window in which the user searches for and picks rows, either from a
 * statement or from rows put into its model. The caller fills the public fields, calls Cargar,
 * runs the dialog, reads the result fields and then calls Descargar. Cargar opens a row source on
 * the statement and hands it to the model; F5, a new search and a click on a date column change
 * the statement and go through Cargar again. Typing in a search box moves the selection through
 * Busqueda, which reads further rows when those at hand hold no match. Accept and Cancel leave
 * their outcome in the public fields and hide the window.
 */
#include "lookup/ui/lib_frmcons3.h"
#include "platform/clock.h"

#include "ui_lib_frmcons3.h"

#include "data/db_dll.h"
#include "data/session_state.h"
#include "lookup/configuracion.h"
#include "lookup/lanzador.h"
#include "lookup/sentencias.h"
#include "platform/folders.h"
#include "platform/marvik.h"
#include "platform/prompts.h"
#include "platform/teclasvk.h"
#include "platform/vb.h"
#include "session/manejoerror.h"
#include "session/ui/estilo.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QPushButton>
#include <QTreeView>

#include <algorithm>

namespace vb = plat::vb;

namespace lookup {

namespace {

constexpr int kTwips = vb::kTwipsPerPixel;
// How many pages from where the server puts the first match a search reads
// on (rows that tie in the list's order with the match come before it).
constexpr int kPaginasBusqueda = 5;
const QString kColumnaCantidad = QStringLiteral("**Cantidad**");

// Splits a packed colour whose lowest byte is red, then green, then blue: 65280 (0x00FF00) gives
// (0, 255, 0) and 255 gives pure red. QColor's own constructor from one integer takes red from the
// high end, so it would swap red and blue.
QColor colorDe(const QVariant& v) {
  const unsigned c = ColorDeValor(v);
  return QColor(int(c & 0xFF), int((c >> 8) & 0xFF), int((c >> 16) & 0xFF));
}

// QString::number writes a decimal point whatever the locale, so formato(3, 1) is "3.0" and
// teclaLista can read the text back with vb::val.
QString formato(double v, int decimales) { return QString::number(v, 'f', decimales); }

}  // namespace

// Wires the window once; Cargar may then run many times on the same widgets. Only the first search
// box exists at this point, and encolumnar adds the others as columns call for them.
Lib_FrmCons3::Lib_FrmCons3(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::Lib_FrmCons3>()) {
  ui->setupUi(this);
  setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::CustomizeWindowHint);
  setModal(true);
  ui->ListView1->setModel(&modelo_);
  // Rows are all of one height: a million of them are laid out without
  // asking each for its size.
  ui->ListView1->setUniformRowHeights(true);
  ui->ListView1->header()->setSectionsClickable(true);
  // A stretched last section would follow the window's width, while calcularAncho needs the
  // sections' own total to set that width.
  ui->ListView1->header()->setStretchLastSection(false);
  ui->ListView1->installEventFilter(this);
  ui->filaBusqueda->setFixedHeight(ui->CmbSearch->sizeHint().height());
  busquedas_ << ui->CmbSearch;
  ui->CmbSearch->installEventFilter(this);
  // In an editable combo box the keys arrive at the inner line edit, so both widgets are watched;
  // eventFilter treats them as the same box.
  ui->CmbSearch->lineEdit()->installEventFilter(this);
  connect(ui->CmbSearch, &QComboBox::editTextChanged, this, [this] { busquedaCambio(0); });
  connect(ui->CmbSearch, &QComboBox::activated, this, [this] { busquedaCambio(0); });

  // HScroll1 moves the list and the search boxes sideways together.
  QScrollBar* propia = ui->ListView1->horizontalScrollBar();
  ui->HScroll1->setSingleStep(480 / kTwips);
  ui->HScroll1->setPageStep(480 / kTwips);
  connect(propia, &QScrollBar::rangeChanged, ui->HScroll1, &QScrollBar::setRange);
  // Shown only when there is something to scroll.
  ui->HScroll1->setVisible(false);
  connect(propia, &QScrollBar::rangeChanged, ui->HScroll1, [this](int minimo, int maximo) {
    ui->HScroll1->setVisible(maximo > minimo);
  });
  // The viewport's resize is what makes a single column grow with the list; see
  // ajustarColumnaUnica.
  ui->ListView1->viewport()->installEventFilter(this);
  // The two bars drive each other without looping, because a scroll bar emits valueChanged only
  // when its value really changes.
  connect(ui->HScroll1, &QScrollBar::valueChanged, propia, &QScrollBar::setValue);
  connect(propia, &QScrollBar::valueChanged, ui->HScroll1, &QScrollBar::setValue);
  connect(propia, &QScrollBar::valueChanged, this, [this] { ubicarBusquedas(); });
  connect(ui->ListView1->header(), &QHeaderView::sectionResized, this, [this] { ubicarBusquedas(); });
  connect(ui->ListView1->header(), &QHeaderView::sectionClicked, this, [this](int c) { clickCabecera(c); });
  connect(ui->ListView1, &QTreeView::doubleClicked, this, [this] { Aceptar(); });
  // The rest of the rows is read when the user scrolls to the end of those
  // read so far.
  connect(ui->ListView1->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int v) {
    QScrollBar* b = ui->ListView1->verticalScrollBar();
    // The cargando_ test keeps the range changes of a load, when the list is emptied and refilled,
    // from passing for a scroll to the end and pulling in the remaining rows.
    if (!cargando_ && v >= b->maximum() && modelo_.Origen() && modelo_.Origen()->HayMas()) modelo_.TraerTodo();
  });

  connect(ui->CmdAceptar, &QPushButton::clicked, this, [this] { Aceptar(); });
  connect(ui->CmdCancelar, &QPushButton::clicked, this, [this] { Cancelar(); });
  connect(ui->CmdNueva, &QPushButton::clicked, this, [this] { nuevaBusqueda(); });
  connect(ui->CmdNuevo, &QPushButton::clicked, this, [this] { nuevo(); });
  connect(ui->CmdTodos, &QPushButton::clicked, this, [this] { marcarTodos(); });
}

// Covers a window its caller did not unload; after an explicit Descargar this second call does
// nothing.
Lib_FrmCons3::~Lib_FrmCons3() { Descargar(); }

QComboBox* Lib_FrmCons3::CmbSearch(int k) const { return k >= 0 && k < busquedas_.size() ? busquedas_[k] : nullptr; }
int Lib_FrmCons3::CantidadBusquedas() const { return int(busquedas_.size()); }
QTreeView* Lib_FrmCons3::ListView1() const { return ui->ListView1; }

QString Lib_FrmCons3::rutaAnchos() const {
  const QString carpeta = carpetaAnchos.isEmpty() ? plat::programFolder() : carpetaAnchos;
  return QDir(carpeta).filePath(kArchivoAnchos);
}

// Loads or reloads the list from sql. Results, marks and the memory of failed searches start
// afresh, so a caller that wants its own starting Valores must set them after this call. With a
// blank sql the column and row steps are skipped, and the rows can then be put straight into the
// model, as the picker does.
void Lib_FrmCons3::Cargar() {
  cargando_ = true;
  // Turns on both the F12 stock report and the stock colours; it is worked out again at each load
  // because the statement may have changed.
  mEsArticulos = sql.contains(QStringLiteral("articulos"), Qt::CaseInsensitive);
  Valores = QStringList();
  Cantidades = QStringList();
  modelo_.Vaciar();
  sinCoincidencia_.clear();
  QFont negrita = ui->ListView1->font();
  negrita.setBold(true);
  negrita.setPointSizeF(10);
  modelo_.setFuenteNegrita(negrita);
  if (!sql.trimmed().isEmpty()) {
    sql += QLatin1Char(' ');
    mTabla = TablaDeSentencia(sql);
    // Kept from the first load only, so that nuevaBusqueda can return to it after any number of F5
    // searches.
    if (mSqlOriginal.isEmpty()) mSqlOriginal = sql;
    mSqlBase = sql;
    // Copied by value: the source keeps the opening function and may call it after this method has
    // ended, and Descargar clears the member.
    const bool udbc = UsarUDBC;
    auto fuente = std::make_unique<FuenteFilas>([udbc](QString& s, ado::Recordset& rs) {
      data::DB_Dll& db = udbc ? data::DBVerificacion() : data::DBPrincipal();
      return db.AbrirRecordset(s, rs, nullptr, 0, 1, -1, true);
    });
    // The list's own sort by its first column is left to the server where
    // it can do it, so that the first rows still come without the rest.
    fuente->Abrir(sql, OrdenarPorLwv);
    // The source may hold the statement in another form than the one given, so later searches
    // start from the source's text.
    sql = fuente->Sentencia();
    // The model sorts only when a sort is wanted and the server has not done it; sorting here too
    // would cost the benefit of reading just the first rows.
    const bool ordenCliente = OrdenarPorLwv && !fuente->OrdenadaPorServidor();
    modelo_.setCasillas(CheckBoxes);

    // Columns (Encolumnar) and rows (Leer): the model asks for each row's
    // check mark and colour as the row arrives.
    QStringList titulos;
    const QList<ColumnaFuente> columnas = fuente->Columnas();
    const bool articulos = sql.contains(QStringLiteral("V_MA_ARTICULOS"), Qt::CaseInsensitive) ||
                           sql.contains(QStringLiteral("STK_MA_ARTICULOS"), Qt::CaseInsensitive);
    QList<int> anchos;
    for (const ColumnaFuente& c : columnas) {
      // Widths are counted in letters: a text column of 200 is cut to 60, and a currency or
      // numeric column takes 12 whatever its size. The extra 10 for "@10" comes after the cut and
      // only outside the article tables, so those two become 70 and 22.
      long w = c.tamano;
      if (c.tipo == ado::adCurrency || c.tipo == ado::adNumeric) w = 12;
      if (w >= 60) w = 60;
      QString titulo = c.nombre;
      if (articulos) titulo = TituloColumna(c.nombre, true);
      else if (vb::textEquals(ValoresDefault, u"@10")) w += 10;
      titulos << titulo;
      // A source may give a negative size for a column without a fixed length; it counts as zero
      // here, and ajustarControles later widens the column to its minimum.
      anchos << fontMetrics().horizontalAdvance(QString(int(qMax(0L, w)), QLatin1Char('X')));
    }
    // The colour function below needs the source after ownership has passed to the model, hence
    // the plain pointer. It stays good only while the model holds this source.
    FuenteFilas* f = fuente.get();
    int indicePedido = -1, indiceStock = -1;
    // Matched on the source's field names, not on the titles, which may have been reworded above.
    for (int i = 0; i < columnas.size(); ++i) {
      if (vb::textEquals(columnas[i].nombre, u"PUNTOPEDIDO")) indicePedido = i;
      if (vb::textEquals(columnas[i].nombre, u"Stock")) indiceStock = i;
    }
    // Marks are kept by the column Accept returns (the first one when none
    // is named): a row another session changes keeps its mark.
    int indiceDevuelto = CampoDevuelto.isEmpty() ? 0 : -1;
    // Here the shown titles are compared, as in IndiceColumna, and the first match wins. The index
    // stays -1 when CampoDevuelto names no column.
    for (int i = 0; indiceDevuelto < 0 && i < titulos.size(); ++i)
      if (vb::textEquals(titulos[i].trimmed(), CampoDevuelto.trimmed())) indiceDevuelto = i;
    // Whole keys: the defaults are a list of values separated by commas,
    // semicolons, bars or blanks.
    QStringList porDefecto;
    static const QRegularExpression separadores(QStringLiteral("[,;|\\s]+"));
    if (CheckBoxes)
      for (QString v : ValoresDefault.split(separadores, Qt::SkipEmptyParts)) {
        v = v.trimmed();
        // Quotes are taken off only in pairs, so 'A1','B2';C3 gives the keys A1, B2 and C3.
        if (v.size() >= 2 && v.startsWith(QLatin1Char('\'')) && v.endsWith(QLatin1Char('\'')))
          v = v.mid(1, v.size() - 2).trimmed();
        porDefecto << v;
      }
    std::function<std::optional<QColor>(qsizetype)> color;
    // Colouring needs an article statement, the stock switch at SI and both the reorder point and
    // the stock among the columns. Otherwise the function stays empty and the model gets no colour
    // rule.
    if (mEsArticulos && vb::textEquals(MuestraStock, u"SI") && columnas.size() > 1 && indicePedido >= 0 &&
        indiceStock >= 0) {
      const QColor niveles[4] = {colorDe(StkNivel1), colorDe(StkNivel2), colorDe(StkNivel3), colorDe(StkNivel4)};
      // Shared, because copying a std::function copies what it captured; with a plain bool each
      // copy would report on its own. A new load makes a new flag and so may report again.
      auto avisado = std::make_shared<bool>(false);
      color = [f, indicePedido, indiceStock, niveles, avisado](qsizetype fila) -> std::optional<QColor> {
        const QVariant& pp = f->Valor(fila, indicePedido);
        const QVariant& stk = f->Valor(fila, indiceStock);
        const auto numero = [](const QVariant& v) -> std::optional<double> {
          if (ado::isNull(v) || ado::isEmpty(v)) return std::nullopt;
          return vb::toNumber(v.toString());
        };
        const auto a = numero(pp), b = numero(stk);
        if (!a || !b) {
          // One report for the load, not one per row: such rows stay uncoloured.
          if (!*avisado) {
            *avisado = true;
            session::ManejoError(plat::VbError{vb::kErrTypeMismatch,
                                               QStringLiteral("No coinciden los tipos (stock o punto de pedido sin valor)"),
                                               QStringLiteral("Lib_FrmCons3")},
                                 std::nullopt, QStringLiteral("FORM_LOAD"));
          }
          return std::nullopt;
        }
        // NivelStock counts its levels from 1, while the array of four colours starts at 0.
        return niveles[NivelStock(*a, *b) - 1];
      };
    }
    // Ownership of the source passes to the model here; encolumnar reads both titles and source
    // from the model, so it must come after.
    modelo_.Fuente(std::move(fuente), titulos, indiceDevuelto, porDefecto, color);
    encolumnar();
    for (int i = 0; i < anchos.size(); ++i) ui->ListView1->header()->resizeSection(i, anchos[i]);
    if (ordenCliente) modelo_.Ordenar(0, Qt::AscendingOrder);
    ui->ListView1->header()->setSortIndicatorShown(OrdenarPorLwv);
    // Setting the text fires editTextChanged, which runs the search and selects the first match;
    // the rows must therefore be in the model and sorted by now.
    if (!FiltroInicial.trimmed().isEmpty()) ui->CmbSearch->setEditText(FiltroInicial);
    // Stored widths replace the computed ones, and ajustarControles then raises whatever is too
    // narrow. calcularAncho comes last because it adds up the final widths.
    leerAnchos();
  }
  plat::gLibFunciones().PrepararFormulario(this, false);
  session::AplicarEstiloFormulario(*this, true);
  // Sized once the style has set the fonts.
  ajustarControles();
  if (!sql.trimmed().isEmpty()) calcularAncho();
  cargando_ = false;
}

// Gives each column a search box. Boxes are made once and reused by later loads, so their signals
// are connected a single time and the captured b stays the column's index.
void Lib_FrmCons3::encolumnar() {
  const QStringList titulos = modelo_.Titulos();
  FuenteFilas* f = modelo_.Origen();
  for (int b = 0; b < titulos.size(); ++b) {
    if (b >= busquedas_.size()) {
      auto* c = new QComboBox(ui->filaBusqueda);
      c->setObjectName(QStringLiteral("CmbSearch_%1").arg(b));
      c->setEditable(true);
      c->setInsertPolicy(QComboBox::NoInsert);
      c->setToolTip(ui->CmbSearch->toolTip());
      c->installEventFilter(this);
      c->lineEdit()->installEventFilter(this);
      connect(c, &QComboBox::editTextChanged, this, [this, b] { busquedaCambio(b); });
      connect(c, &QComboBox::activated, this, [this, b] { busquedaCambio(b); });
      // The new box must not be in the list yet, since last() has to be the one before it in the
      // tab order.
      setTabOrder(busquedas_.last(), c);
      busquedas_ << c;
    }
    // F5 needs the field's real name and whether it holds Unicode text; the title on screen may
    // differ from the name, so both travel with the box.
    busquedas_[b]->setProperty("campo", f ? f->Columnas()[b].nombre : titulos[b]);
    busquedas_[b]->setProperty("unicode", f && EsTipoUnicode(f->Columnas()[b].tipo));
    busquedas_[b]->setVisible(true);
  }
  // Going from five columns to three hides boxes 3 and 4. Box 0 stays visible even without
  // columns.
  for (int b = int(titulos.size()); b < busquedas_.size(); ++b) busquedas_[b]->setVisible(b == 0);
}

void Lib_FrmCons3::leerAnchos() {
  // Without a width file nothing is read and the table keeps its own name
  // (for New too).
  if (!QFileInfo(rutaAnchos()).isFile()) return;
  mTabla = TablaAnchos(mTabla);
  const auto anchos = LeerAnchosColumnas(rutaAnchos(), mTabla, modelo_.columnCount());
  // A column with no stored width keeps the computed one. The file holds twips, so at 15 to the
  // pixel a stored 1500 becomes 100 pixels; a negative width counts as 0.
  for (int i = 0; i < anchos.size(); ++i)
    if (anchos[i]) ui->ListView1->header()->resizeSection(i, qMax(0, int(vb::roundHalfEven(*anchos[i] / kTwips))));
}

int Lib_FrmCons3::anchoMinimoColumna() const {
  // A search box must take a few characters and still show its arrow.
  const QFontMetrics fm(ui->CmbSearch->font());
  // The last term gives back the gap that ubicarBusquedas takes off the column's width, so the box
  // itself keeps the room reckoned here.
  return fm.horizontalAdvance(QStringLiteral("XXXX")) +
         ui->CmbSearch->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, ui->CmbSearch) + 16 + 50 / kTwips;
}

void Lib_FrmCons3::ajustarControles() {
  // No column so narrow that its search box cannot be typed in.
  QHeaderView* h = ui->ListView1->header();
  const int minimo = anchoMinimoColumna();
  for (int i = 0; i < modelo_.columnCount(); ++i)
    if (h->sectionSize(i) < minimo) h->resizeSection(i, minimo);
  // The bottom buttons keep room around their captions at any font size.
  for (QPushButton* b : {ui->CmdAceptar, ui->CmdCancelar, ui->CmdNueva}) {
    // The ampersand marks the shortcut letter and is not drawn, so it must not be measured.
    const QString texto = QString(b->text()).remove(QLatin1Char('&'));
    b->setMinimumWidth(std::max(113, b->fontMetrics().horizontalAdvance(texto) + 4 * b->fontMetrics().averageCharWidth()));
  }
}

// Lays each search box over its column. It runs on every sideways scroll and section resize, since
// no layout ties the boxes to the header.
void Lib_FrmCons3::ubicarBusquedas() {
  QHeaderView* h = ui->ListView1->header();
  // Section positions are relative to the list's viewport; this offset turns them into positions
  // within the search row. A column scrolled off to the left gets a negative position and its box
  // slides out with it.
  const int x0 = ui->ListView1->viewport()->x() + ui->ListView1->x() - ui->filaBusqueda->x();
  for (int i = 0; i < modelo_.columnCount() && i < busquedas_.size(); ++i) {
    const int ancho = qMax(20, h->sectionSize(i) - 50 / kTwips);
    busquedas_[i]->setGeometry(x0 + h->sectionViewportPosition(i), 0, ancho, ui->filaBusqueda->height());
  }
}

void Lib_FrmCons3::calcularAncho() {
  const int s = ui->ListView1->header()->length();
  const int lista = s + 360 / kTwips;
  const QRect pantalla = screen() ? screen()->availableGeometry() : QRect(0, 0, 1920, 1080);
  // At 15 twips a pixel, columns totalling 600 give a list of 624 and a window of 642 plus the
  // margins. Columns totalling 1900 on a 1920 screen reach 1948 with the allowances, so the window
  // takes 1888 and the list scrolls sideways.
  const int ancho = lista + 360 / kTwips >= pantalla.width() ? pantalla.width() - 480 / kTwips
                                                             : lista + 280 / kTwips + 2 * layout()->contentsMargins().left();
  resize(qMax(ancho, minimumSizeHint().width()), height());
  ubicarBusquedas();
}

// Finds the first row whose text in the column starts with the value, ignoring case and outer
// blanks. The result counts from 1, and 0 means none. An empty value matches the first row, so
// clearing a box moves the selection to the top. Rows at hand are tried before the server is
// asked.
long Lib_FrmCons3::Busqueda(long clave, const QString& queValor) {
  const QString buscado = queValor.trimmed();
  auto buscar = [&](int desde) -> long {
    for (int i = desde; i < modelo_.rowCount(); ++i)
      if (modelo_.Texto(i, int(clave)).trimmed().startsWith(buscado, Qt::CaseInsensitive)) return i + 1;
    return 0;
  };
  FuenteFilas* f = modelo_.Origen();
  if (f && f->Paginada()) {
    // The first page is at hand; beyond it the server says where the first
    // match stands (or about where: rows that tie in the order come first),
    // and the rows from there are read on until it shows.
    const int pagina = FuenteFilas::kPrimeraPagina;
    for (int i = 0; i < pagina && i < modelo_.rowCount(); ++i)
      if (modelo_.Texto(i, int(clave)).trimmed().startsWith(buscado, Qt::CaseInsensitive)) return i + 1;
    // A failed "ab" also settles "abc", so further typing costs no query. One text is remembered
    // per column, and Cargar forgets them because the rows may differ.
    const auto ya = sinCoincidencia_.constFind(int(clave));
    if (ya != sinCoincidencia_.constEnd() && buscado.startsWith(*ya, Qt::CaseInsensitive)) return 0;
    // Three outcomes: no value when the server cannot answer, a negative number when nothing
    // matches, otherwise the row, counted from 0, at which to start reading.
    const std::optional<qsizetype> desde = f->PosicionCoincidencia(int(clave), buscado);
    if (!desde) {
      // The server cannot be asked for this order: the rows are read on,
      // page by page, until one matches.
      for (int i = pagina; i < modelo_.rowCount(); ++i)
        if (modelo_.Texto(i, int(clave)).trimmed().startsWith(buscado, Qt::CaseInsensitive)) return i + 1;
      return 0;
    }
    if (*desde < 0) {
      sinCoincidencia_.insert(int(clave), buscado);
      return 0;
    }
    // Bounds the reading: with pages of P rows and a position of 10P, rows 10P to 15P - 1 are
    // tried. A miss here is not stored in sinCoincidencia_, since the server did report a match.
    const qsizetype hasta = qMin(qsizetype(modelo_.rowCount()), *desde + qsizetype(kPaginasBusqueda) * pagina);
    for (qsizetype i = qMax(*desde, qsizetype(pagina)); i < hasta; ++i)
      if (modelo_.Texto(int(i), int(clave)).trimmed().startsWith(buscado, Qt::CaseInsensitive)) return long(i) + 1;
    return 0;
  }
  long r = buscar(0);
  if (r != 0 || !f || !f->HayMas()) return r;
  // Not among the rows read so far: the server says whether a row further
  // on matches; only then is the rest read. A text that found nothing finds
  // nothing longer either, without asking again.
  const auto ya = sinCoincidencia_.constFind(int(clave));
  if (ya != sinCoincidencia_.constEnd() && buscado.startsWith(*ya, Qt::CaseInsensitive)) return 0;
  const std::optional<bool> hay = f->HayCoincidencia(int(clave), buscado);
  // Only a definite no ends the search; when the server cannot tell, the rows are all read and
  // searched here.
  if (hay && !*hay) {
    sinCoincidencia_.insert(int(clave), buscado);
    return 0;
  }
  modelo_.TraerTodo();
  return buscar(0);
}

// Counts from 1 with 0 for not found, so callers subtract 1 and get -1 for a missing column.
int Lib_FrmCons3::IndiceColumna(const QString& columna) const {
  const QStringList t = modelo_.Titulos();
  for (int i = 0; i < t.size(); ++i)
    if (vb::textEquals(t[i].trimmed(), columna.trimmed())) return i + 1;
  return 0;
}

// Without a match the selection stays where it was, so a mistyped letter does not lose the user's
// place.
void Lib_FrmCons3::busquedaCambio(int k) {
  if (k >= busquedas_.size()) return;
  const long r = Busqueda(k, busquedas_[k]->currentText().trimmed());
  if (r == 0) return;
  const QModelIndex i = modelo_.index(int(r - 1), 0);
  ui->ListView1->setCurrentIndex(i);
  ui->ListView1->scrollTo(i);
}

// Searches on the server with the text of box k and reloads the list with the resulting statement.
void Lib_FrmCons3::f5(int k) {
  QComboBox* c = CmbSearch(k);
  if (!c) return;
  const BusquedaServidor b = SentenciaF5(sql, c->property("campo").toString(), c->currentText(), CfgUsaConsultaLIKE,
                                         c->property("unicode").toBool());
  mSqlOrden = b.sqlOrden;
  // Must follow SentenciaF5, which reads this text. Clearing it also fires a local search over the
  // old rows, which only moves their selection.
  c->setEditText(QString());
  mSqlBase = b.sqlBase;
  sql = b.sql;
  Cargar();
}

// Returns the cell's text and also leaves it in ultimo, through which Aceptar learns the last
// value read.
QString Lib_FrmCons3::valorColumna(int fila, const QString& columna, QString& ultimo) const {
  const int c = IndiceColumna(columna);
  // A name that matches no column gives an empty value.
  ultimo = c == 0 ? QString() : modelo_.Texto(fila, c - 1);
  return ultimo;
}

// Takes the result and hides the window. With check boxes the marked rows' values go to Valores;
// otherwise the current row fills Valores and ValorDevuelto. With no current row both stay as they
// were.
void Lib_FrmCons3::Aceptar() {
  QString ultimo;
  if (CheckBoxes) {
    if (CampoDevuelto.isEmpty()) CampoDevuelto = modelo_.Titulos().value(0);
    // The checked rows as the server has them now: another session may have
    // changed or deleted them since they were shown.
    std::optional<ModeloLista::Marcadas> m = modelo_.LeerMarcadas(IndiceColumna(CampoDevuelto) - 1);
    // Unread (the data layer has said why): the window stays, nothing is
    // returned short.
    if (!m) return;
    if (!m->faltan.isEmpty()) {
      // A checked row that is gone is never left out unsaid.
      const int r = plat::MsgBox(QStringLiteral("Ya no están en la consulta (otro usuario los borró o los cambió):\r\n") +
                                     m->faltan.join(QStringLiteral(", ")) +
                                     QStringLiteral("\r\n\r\n¿Acepta los demás registros marcados sin ellos?"),
                                 plat::vbYesNo | plat::vbExclamation, QStringLiteral("Atención!"));
      // Done before looking at the answer: even after a No, the lost rows are no longer marked and
      // the next Accept does not ask about them again.
      modelo_.OlvidarMarcas(m->faltan);
      if (r != plat::vbYes) return;
    }
    // Moved, not copied: a mark-all may return a million values.
    if (!Valores || Valores->isEmpty()) Valores = std::move(m->valores);
    else Valores->append(m->valores);
  } else {
    const QModelIndex actual = ui->ListView1->currentIndex();
    if (actual.isValid()) {
      if (!Valores) Valores = QStringList();
      if (CmpsDevueltos)
        for (const QString& nombre : *CmpsDevueltos) Valores->append(valorColumna(actual.row(), nombre, ultimo));
      if (!CampoDevuelto.trimmed().isEmpty()) valorColumna(actual.row(), CampoDevuelto, ultimo);
      // If CampoDevuelto is blank, this is the last field read from CmpsDevueltos: for codigo and
      // nombre, the row's nombre. With neither given it is an empty string.
      ValorDevuelto = ultimo;
    }
  }
  // Hiding a modal dialog ends its exec(). The dialog result is not set to accepted, so callers
  // must judge by the public fields.
  hide();
}

void Lib_FrmCons3::Cancelar() {
  ValorDevuelto = QString();
  CmpsDevueltos = std::nullopt;
  // No list at all, as opposed to an empty one, lets the caller tell a cancelled window from one
  // accepted with nothing checked.
  Valores = std::nullopt;
  hide();
}

// Drops what F5 and date ordering did to the statement by going back to the first one loaded.
void Lib_FrmCons3::nuevaBusqueda() {
  sql = mSqlOriginal;
  Cargar();
  if (CmbSearch(0)) CmbSearch(0)->setFocus();
}

// Starts the program that ProgramaNuevo assigns to the list's table; mTabla is the name left by
// Cargar, or by leerAnchos when there is a width file.
void Lib_FrmCons3::nuevo() {
  const ProgramaTabla p = ProgramaNuevo(mTabla);
  QString destino = QStringLiteral("SHELL:") + p.programa;
  QString parametro = p.parametro;
  qint64 pid = 0;
  plat::Service<ProgramasSuite>::get().MenuExes(destino, parametro, pid);
}

void Lib_FrmCons3::marcarTodos() { modelo_.InvertirMarcas(); }

void Lib_FrmCons3::clickCabecera(int columna) {
  // One direction serves all columns, so it flips at every click, even when the click is on a
  // different header.
  orden_ = orden_ == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder;
  OrdenarPorLwv = true;
  modelo_.Ordenar(columna, orden_);
  ui->ListView1->header()->setSortIndicatorShown(true);
  ui->ListView1->header()->setSortIndicator(columna, orden_);
  const QString titulo = modelo_.Titulos().value(columna);
  // Date columns are recognised by their title alone and are then also reloaded in date order
  // through the statement.
  if (titulo.contains(QStringLiteral("fecha"), Qt::CaseInsensitive) ||
      titulo.contains(QStringLiteral("VENCIMIENTO"), Qt::CaseInsensitive))
    OrdenarPorFecha(titulo);
}

// Reloads the list ordered by a date column. A statement that already contains the text "order" is
// reloaded unchanged.
void Lib_FrmCons3::OrdenarPorFecha(const QString& cual) {
  const QString guardada = sql;
  if (!sql.contains(QStringLiteral("order"), Qt::CaseInsensitive)) {
    ui->ListView1->header()->setSortIndicatorShown(false);
    // Otherwise Cargar would sort by the first column and undo the date order.
    OrdenarPorLwv = false;
    sql = SentenciaOrdenFecha(sql, cual);
  }
  Cargar();
  // Puts back the statement without the date order, so the next F5 or date click builds on the
  // plain one instead of adding to an ordered one.
  sql = guardada;
}

// Asks whether to report the current article as out of stock and records it on a Yes. The result
// is true on every path, so eventFilter always swallows the F12.
bool Lib_FrmCons3::faltante() {
  const QModelIndex actual = ui->ListView1->currentIndex();
  QString ultimo;
  const QString id = actual.isValid() ? valorColumna(actual.row(), QStringLiteral("idarticulo"), ultimo) : QString();
  const QString desc = actual.isValid() ? valorColumna(actual.row(), QStringLiteral("Descripcion"), ultimo) : QString();
  // Without a selected row there is no article to report.
  if (!actual.isValid()) return true;
  const int r = plat::MsgBox(QStringLiteral("Desea informar el articulo ") + id.trimmed() + QLatin1Char(' ') +
                                 desc.trimmed() + QStringLiteral("\r\ncomo un faltante de stock?"),
                             plat::vbYesNo | plat::vbQuestion, QStringLiteral("Atención!"));
  if (r != plat::vbYes) return true;
  // The session's user comes first, and the database login stands in when that is empty.
  QString usuario = data::gSesion().gUsuarioSistema;
  if (usuario.isEmpty()) usuario = data::DBPrincipal().gUsuario;
  data::DBPrincipal().EjecutaConsultaSQL(
      SentenciaFaltante(plat::now(), plat::gLibFunciones().FormatoCodigo(id, 25), desc.trimmed(), usuario));
  return true;
}

// Handles a key pressed in the list; consumida tells eventFilter whether the list may still see
// it. The order matters: with check boxes on, the space bar must reach the list to toggle the row
// before the typing branch below could claim it.
void Lib_FrmCons3::teclaLista(QKeyEvent* ev, bool* consumida) {
  const int k = plat::CodigoTeclaVK(ev);
  // The keypad flag is dropped so that Insert and Delete on the number pad count as unmodified
  // keys.
  const Qt::KeyboardModifiers m = ev->modifiers() & ~Qt::KeypadModifier;
  *consumida = false;
  if (k == 32 && CheckBoxes) return;
  if (k == 13) {
    *consumida = true;
    Aceptar();
    return;
  }
  // Insert (45) adds one, Shift+Insert asks for the amount and Delete (46) takes one off. Without
  // UsaCantidades these keys go on to the list.
  const bool cantidad = (k == 45 && (m == Qt::ShiftModifier || m == Qt::NoModifier)) || (k == 46 && m == Qt::NoModifier);
  if (cantidad && UsaCantidades) {
    *consumida = true;
    const QModelIndex actual = ui->ListView1->currentIndex();
    const int c = IndiceColumna(kColumnaCantidad) - 1;
    if (c < 0 || !actual.isValid()) {
      session::ManejoError(plat::VbError{35600, QStringLiteral("Index out of bounds"), QStringLiteral("Lib_FrmCons3")},
                           std::nullopt, QStringLiteral("ListView1_KeyDown"));
      return;
    }
    const int fila = actual.row();
    if (k == 45 && m == Qt::ShiftModifier) {
      const QString r = plat::InputBox(QStringLiteral("Ingrese la Cantidad del Articulo..."),
                                       QStringLiteral("Carga de Datos"), modelo_.Texto(fila, c));
      // Text without a leading number becomes 0.00, 3.5 becomes 3.50, and what vb::toNumber
      // refuses is kept as typed. The row is marked in each case, even at zero.
      if (vb::val(r) == 0) modelo_.setTexto(fila, c, QStringLiteral("0.00"));
      else if (const auto n = vb::toNumber(r)) modelo_.setTexto(fila, c, formato(*n, 2));
      else modelo_.setTexto(fila, c, r);
      modelo_.setMarcada(fila, true);
    } else if (k == 45) {
      modelo_.setTexto(fila, c, formato(vb::val(modelo_.Texto(fila, c)) + 1, 1));
      modelo_.setMarcada(fila, true);
    } else {
      // From 3.0 this leaves 2.0 and the mark stays; from 1.0 it reaches zero, so the row loses
      // its mark and shows 0.00. The quantity never remains below zero.
      modelo_.setTexto(fila, c, formato(vb::val(modelo_.Texto(fila, c)) - 1, 1));
      if (vb::val(modelo_.Texto(fila, c)) <= 0) {
        modelo_.setMarcada(fila, false);
        modelo_.setTexto(fila, c, QStringLiteral("0.00"));
      }
    }
    return;
  }
  if (k == 8 || k == 32 || (k >= 47 && k <= 93) || (k >= 97 && k <= 125)) {
    *consumida = true;
    // Typing in the list continues in the search box that last had the focus. Letters arrive as
    // capital key codes, which does no harm because the search ignores case.
    QComboBox* c = CmbSearch(mIndiceBusqueda);
    if (!c) return;
    c->setFocus();
    c->setEditText(c->currentText() + QChar(k));
  }
}

// Switches on the single-column mode used by the picker. Zero or more is a minimum width, while a
// negative columnaUnica_ means the mode is off.
void Lib_FrmCons3::ColumnaUnica(int minimo) {
  columnaUnica_ = std::max(0, minimo);
  ajustarColumnaUnica();
}

void Lib_FrmCons3::ajustarColumnaUnica() {
  if (columnaUnica_ < 0 || modelo_.columnCount() < 1) return;
  const int ancho = std::max(columnaUnica_, ui->ListView1->viewport()->width());
  // Resizing only on a real change lets the chain of viewport resize, column resize and scroll bar
  // change come to rest.
  if (ui->ListView1->header()->sectionSize(0) != ancho) ui->ListView1->header()->resizeSection(0, ancho);
  ubicarBusquedas();
}

// Sees events before the list, its viewport and the search boxes do; returning true keeps the
// event from them.
bool Lib_FrmCons3::eventFilter(QObject* obj, QEvent* ev) {
  if (obj == ui->ListView1->viewport() && ev->type() == QEvent::Resize) {
    ajustarColumnaUnica();
    // Not consumed, because the list still has to lay itself out for the new size.
    return false;
  }
  if (ev->type() == QEvent::KeyPress) {
    auto* kev = static_cast<QKeyEvent*>(ev);
    // The window sees F12 before its controls.
    if (kev->key() == Qt::Key_F12 && mEsArticulos) return faltante();
    if (obj == ui->ListView1) {
      bool consumida = false;
      teclaLista(kev, &consumida);
      return consumida;
    }
    for (int k = 0; k < busquedas_.size(); ++k) {
      if (obj != busquedas_[k] && obj != busquedas_[k]->lineEdit()) continue;
      if (kev->key() == Qt::Key_F5) {
        f5(k);
        return true;
      }
      // The arrows would otherwise step through the combo box's own entries. This press only moves
      // the focus; the next one moves the row.
      if (kev->key() == Qt::Key_Down || kev->key() == Qt::Key_Up || kev->key() == Qt::Key_PageDown ||
          kev->key() == Qt::Key_PageUp) {
        ui->ListView1->setFocus();
        return true;
      }
      return false;
    }
  } else if (ev->type() == QEvent::FocusIn || ev->type() == QEvent::FocusOut) {
    for (int k = 0; k < busquedas_.size(); ++k) {
      if (obj != busquedas_[k]) continue;
      const bool entra = ev->type() == QEvent::FocusIn;
      // Not reset when the focus leaves, so that teclaLista still knows which box to type into.
      if (entra) mIndiceBusqueda = k;
      QPalette p = busquedas_[k]->palette();
      p.setColor(QPalette::Base, entra ? QColor(0, 255, 255) : QColor(255, 255, 255));
      busquedas_[k]->setPalette(p);
      busquedas_[k]->lineEdit()->setPalette(p);
    }
  }
  return QDialog::eventFilter(obj, ev);
}

// Serves keys the filter did not consume, such as those pressed on a button. Escape goes through
// Cancelar because QDialog's own handling would leave the result fields uncleared.
void Lib_FrmCons3::keyPressEvent(QKeyEvent* ev) {
  if (ev->key() == Qt::Key_F12 && mEsArticulos) {
    faltante();
    return;
  }
  if (ev->key() == Qt::Key_Escape) {
    Cancelar();
    return;
  }
  QDialog::keyPressEvent(ev);
}

void Lib_FrmCons3::closeEvent(QCloseEvent* ev) {
  // Closing by the title bar ends the lookup as an unload does; the caller
  // reads what the last action left.
  ev->accept();
  hide();
}

// Ends the window's use once, however often it is called: saves the column widths if asked, then
// empties the model. Widths must be read first, while the model still has its columns.
void Lib_FrmCons3::Descargar() {
  if (descargada_) return;
  descargada_ = true;
  UsarUDBC = false;
  if (GrabarCfg) {
    QList<double> anchos;
    // Stored in twips, the unit leerAnchos divides by: at 15 to the pixel, 100 pixels are saved as
    // 1500.
    for (int i = 0; i < modelo_.columnCount(); ++i) anchos << double(ui->ListView1->header()->sectionSize(i) * kTwips);
    const plat::VbError e = GrabarAnchosColumnas(rutaAnchos(), mTabla, anchos);
    if (e.isError()) plat::MsgBox(e.description, plat::vbCritical, QStringLiteral("Aviso al Operador"));
  }
  modelo_.Vaciar();
}

}  // namespace lookup
