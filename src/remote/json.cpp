#include "remote/json.h"

namespace remote {
namespace {

// The error text of the last reading (the suite keeps it module-wide).
QString& errores() {
  static QString e;
  return e;
}

const QString kCrLf = QStringLiteral("\r\n");

// A failure raised by a reader to the enclosing object or array reader.
struct Falla {
  QString descripcion;
};

// Nesting beyond this ends the value being read: a hostile text of a million
// "[" must not exhaust the stack.
constexpr int kProfundidadMaxima = 512;
int& profundidad() {
  static int d = 0;
  return d;
}
struct Nivel {
  Nivel() { ++profundidad(); }
  ~Nivel() { --profundidad(); }
};

inline bool dentro(const QString& s, int pos) { return pos >= 1 && pos <= s.size(); }
inline QChar en(const QString& s, int pos) { return s.at(pos - 1); }
// Mid(s, pos[, n]) of the suite's language, 1-based.
inline QString medio(const QString& s, int pos, int n = -1) { return pos < 1 ? s.mid(0, n) : s.mid(pos - 1, n); }
inline QString pos2txt(int pos) { return QString::number(pos); }

// A number text that the conversion would give back unchanged: an optional
// "-", digits without a leading zero (or one "0"), an optional point with
// digits not ending in zero, at most 28 digits in all. Most numbers of real
// documents are such; they skip the full conversion.
bool yaNormalizado(QStringView t) {
  qsizetype i = 0;
  if (i < t.size() && t[i] == u'-') ++i;
  const qsizetype inicio = i;
  while (i < t.size() && t[i] >= u'0' && t[i] <= u'9') ++i;
  const qsizetype enteros = i - inicio;
  if (enteros == 0 || (enteros > 1 && t[inicio] == u'0')) return false;
  qsizetype decimales = 0;
  if (i < t.size() && t[i] == u'.') {
    ++i;
    const qsizetype f = i;
    while (i < t.size() && t[i] >= u'0' && t[i] <= u'9') ++i;
    decimales = i - f;
    if (decimales == 0 || t[i - 1] == u'0') return false;
  }
  if (i != t.size() || enteros + decimales > 28) return false;
  // "-0" is written "0".
  return !(inicio == 1 && enteros == 1 && decimales == 0 && t[inicio] == u'0');
}

}  // namespace

JsonValue JsonValue::null() {
  JsonValue v;
  v.kind_ = Kind::Null;
  return v;
}
JsonValue JsonValue::boolean(bool b) {
  JsonValue v;
  v.kind_ = Kind::Boolean;
  v.bool_ = b;
  return v;
}
JsonValue JsonValue::number(QString digits) {
  JsonValue v;
  v.kind_ = Kind::Number;
  v.text_ = std::move(digits);
  return v;
}
JsonValue JsonValue::text(QString s) {
  JsonValue v;
  v.kind_ = Kind::Text;
  v.text_ = std::move(s);
  return v;
}
JsonValue JsonValue::object(std::shared_ptr<JsonObject> o) {
  JsonValue v;
  v.kind_ = Kind::Object;
  v.object_ = std::move(o);
  return v;
}
JsonValue JsonValue::array(std::shared_ptr<JsonArray> a) {
  JsonValue v;
  v.kind_ = Kind::Array;
  v.array_ = std::move(a);
  return v;
}

int JsonObject::find(const QString& key) const {
  if (items_.size() < static_cast<size_t>(kIndexFrom)) {
    for (size_t i = 0; i < items_.size(); ++i)
      if (items_[i].first == key) return static_cast<int>(i);
    return -1;
  }
  return index_.value(key, -1);
}

bool JsonObject::add(const QString& key, JsonValue value) {
  if (find(key) >= 0) return false;
  items_.emplace_back(key, std::move(value));
  if (items_.size() == static_cast<size_t>(kIndexFrom)) {
    for (size_t i = 0; i < items_.size(); ++i) index_.insert(items_[i].first, static_cast<int>(i));
  } else if (items_.size() > static_cast<size_t>(kIndexFrom)) {
    index_.insert(key, static_cast<int>(items_.size() - 1));
  }
  return true;
}

JsonValue JsonObject::value(const QString& key) const {
  const int i = find(key);
  return i < 0 ? JsonValue() : items_[static_cast<size_t>(i)].second;
}

QString JsonErrores() { return errores(); }

void JsonSaltarBlancos(const QString& s, int& pos) {
  bool marca = false, comentario = false, bloque = false;
  const int n = static_cast<int>(s.size());
  while (pos >= 1 && pos <= n) {
    const char16_t c = s.at(pos - 1).unicode();
    switch (c) {
      case u'\r':
      case u'\n':
        if (!bloque) marca = comentario = false;
        break;
      case u'\t':
      case u' ':
      case u'(':
      case u')': break;
      case u'/':
        if (!bloque) {
          comentario = marca;
          marca = !marca;
        } else if (marca) {
          marca = comentario = bloque = false;
        }
        break;
      case u'*':
        if (marca) {
          marca = false;
          comentario = bloque = true;
        } else {
          marca = true;
        }
        break;
      default:
        if (!comentario) return;
    }
    ++pos;
  }
}

namespace {

// The opening bracket of an object or array and the nesting limit: false,
// with its error written, when the reading cannot go in. `largo` is how much
// of the text the error quotes (-1: the rest).
bool abrirContenedor(const QString& s, int& pos, QChar apertura, const char* nombre, int largo) {
  JsonSaltarBlancos(s, pos);
  if (!dentro(s, pos) || en(s, pos) != apertura) {
    errores() += QStringLiteral("Invalid %1 at position ").arg(QLatin1String(nombre)) + pos2txt(pos) +
                 QStringLiteral(" : ") + medio(s, pos, largo) + kCrLf;
    return false;
  }
  if (profundidad() >= kProfundidadMaxima) {
    errores() += QStringLiteral("Nesting too deep at position ") + pos2txt(pos) + kCrLf;
    pos = static_cast<int>(s.size()) + 1;
    return false;
  }
  return true;
}

// What comes next inside an object or array: its closing bracket (taken),
// an element (after an optional comma), or the end of the text (its error
// written).
enum class Siguiente { Cierre, Elemento, FinDelTexto };
Siguiente siguienteEnContenedor(const QString& s, int& pos, QChar cierre) {
  JsonSaltarBlancos(s, pos);
  if (dentro(s, pos) && en(s, pos) == cierre) {
    ++pos;
    return Siguiente::Cierre;
  }
  if (dentro(s, pos) && en(s, pos) == u',') {
    ++pos;
    JsonSaltarBlancos(s, pos);
  } else if (!dentro(s, pos)) {
    errores() += QStringLiteral("Missing '") + cierre + QStringLiteral("': ") + s.right(20) + kCrLf;
    return Siguiente::FinDelTexto;
  }
  return Siguiente::Elemento;
}

}  // namespace

JsonValue JsonLeerObjeto(const QString& s, int& pos) {
  auto obj = std::make_shared<JsonObject>();
  const JsonValue resultado = JsonValue::object(obj);
  if (!abrirContenedor(s, pos, u'{', "Object", -1)) return resultado;
  Nivel nivel;
  ++pos;
  for (;;) {
    if (siguienteEnContenedor(s, pos, u'}') != Siguiente::Elemento) return resultado;
    const QString clave = JsonLeerClave(s, pos);
    try {
      JsonValue v = JsonLeerValor(s, pos);
      if (!obj->add(clave, std::move(v)))
        throw Falla{QStringLiteral("This key is already associated with an element of this collection")};
    } catch (const Falla& f) {
      errores() += f.descripcion + QStringLiteral(": ") + clave + kCrLf;
      return resultado;
    }
  }
}

JsonValue JsonLeerArreglo(const QString& s, int& pos) {
  auto arr = std::make_shared<JsonArray>();
  const JsonValue resultado = JsonValue::array(arr);
  if (!abrirContenedor(s, pos, u'[', "Array", 20)) return resultado;
  Nivel nivel;
  ++pos;
  for (;;) {
    if (siguienteEnContenedor(s, pos, u']') != Siguiente::Elemento) return resultado;
    const int antes = pos;
    try {
      JsonValue v = JsonLeerValor(s, pos);
      // An invalid literal leaves the position where it was: reading on would
      // take the same element for ever. Its entry is already written.
      if (pos == antes && dentro(s, pos)) return resultado;
      arr->add(std::move(v));
    } catch (const Falla& f) {
      errores() += f.descripcion + QStringLiteral(": ") + medio(s, pos, 20) + kCrLf;
      return resultado;
    }
  }
}

JsonValue JsonLeerValor(const QString& s, int& pos) {
  JsonSaltarBlancos(s, pos);
  const char16_t c = dentro(s, pos) ? en(s, pos).unicode() : u'\0';
  switch (c) {
    case u'{': return JsonLeerObjeto(s, pos);
    case u'[': return JsonLeerArreglo(s, pos);
    case u'"':
    case u'\'': return JsonValue::text(JsonLeerTexto(s, pos));
    case u't':
    case u'f': return JsonValue::boolean(JsonLeerLogico(s, pos));
    case u'n': return JsonLeerNulo(s, pos);
    default: return JsonLeerNumero(s, pos);
  }
}

QString JsonLeerClave(const QString& s, int& pos) {
  JsonSaltarBlancos(s, pos);
  bool comillas = false, apostrofes = false;
  QString clave;
  while (dentro(s, pos)) {
    const char16_t c = en(s, pos).unicode();
    ++pos;
    if (c == u'"' || c == u'\'') {
      bool& bandera = c == u'"' ? comillas : apostrofes;
      bandera = !bandera;
      if (!bandera) {
        JsonSaltarBlancos(s, pos);
        if (!dentro(s, pos) || en(s, pos) != u':') {
          errores() += QStringLiteral("Invalid Key at position ") + pos2txt(pos) + QStringLiteral(" : ") + clave + kCrLf;
          return clave;
        }
      }
    } else if (c == u':' && !comillas && !apostrofes) {
      return clave;
    } else if (c == u'\r' || c == u'\n' || c == u'\t' || c == u' ') {
      // Blanks are dropped, inside quotation marks too.
    } else {
      // Take the run of ordinary characters at once.
      const int inicio = pos - 1;
      int fin = pos;
      const int n = static_cast<int>(s.size());
      while (fin <= n) {
        const char16_t d = s.at(fin - 1).unicode();
        if (d == u'"' || d == u'\'' || d == u':' || d == u'\r' || d == u'\n' || d == u'\t' || d == u' ') break;
        ++fin;
      }
      clave.append(s.constData() + inicio - 1, fin - inicio);
      pos = fin;
    }
  }
  return clave;
}

QString JsonLeerTexto(const QString& s, int& pos) {
  JsonSaltarBlancos(s, pos);
  if (!dentro(s, pos)) return {};
  const QChar cierre = en(s, pos);
  ++pos;
  QString out;
  const int n = static_cast<int>(s.size());
  const QChar* d = s.constData();
  while (pos <= n) {
    // Copy the plain run up to the next backslash or closing mark at once.
    int fin = pos;
    while (fin <= n && d[fin - 1] != u'\\' && d[fin - 1] != cierre) ++fin;
    if (fin > pos) out.append(d + pos - 1, fin - pos);
    pos = fin;
    if (pos > n) break;
    if (d[pos - 1] == cierre) {
      ++pos;
      break;
    }
    ++pos;  // past the backslash
    if (pos > n) break;
    const char16_t e = d[pos - 1].unicode();
    switch (e) {
      case u'"':
      case u'\\':
      case u'/':
      case u'\'':
        out += QChar(e);
        ++pos;
        break;
      case u'b':
        out += QChar(8);
        ++pos;
        break;
      case u'f':
        out += QChar(12);
        ++pos;
        break;
      case u'n':
        out += QChar(10);
        ++pos;
        break;
      case u'r':
        out += QChar(13);
        ++pos;
        break;
      case u't':
        out += QChar(9);
        ++pos;
        break;
      case u'u': {
        ++pos;
        // Four characters as a hexadecimal number: an invalid digit ends it.
        unsigned v = 0;
        for (int i = 0; i < 4 && pos + i <= n; ++i) {
          const char16_t h = d[pos + i - 1].unicode();
          int digito = -1;
          if (h >= u'0' && h <= u'9') digito = h - u'0';
          else if (h >= u'a' && h <= u'f') digito = h - u'a' + 10;
          else if (h >= u'A' && h <= u'F') digito = h - u'A' + 10;
          if (digito < 0) break;
          v = v * 16 + static_cast<unsigned>(digito);
        }
        out += QChar(static_cast<char16_t>(v));
        pos = std::min(pos + 4, n + 1);
        break;
      }
      default:
        // The backslash is dropped; the character is read again as an
        // ordinary one.
        break;
    }
  }
  return out;
}

bool JsonConvertirDecimal(const QString& t, QString* out, QString* error) {
  const QString mismatch = QStringLiteral("Type mismatch");
  int i = 0;
  const int n = static_cast<int>(t.size());
  bool negativo = false;
  if (i < n && (t[i] == u'+' || t[i] == u'-')) negativo = t[i++] == u'-';
  QByteArray digitos;  // mantissa digits without the point
  int decimales = 0;
  bool punto = false, alguno = false;
  for (; i < n; ++i) {
    const QChar c = t[i];
    if (c >= u'0' && c <= u'9') {
      digitos += static_cast<char>(c.unicode());
      if (punto) ++decimales;
      alguno = true;
    } else if (c == u'.' && !punto) {
      punto = true;
    } else {
      break;
    }
  }
  if (!alguno) {
    *error = mismatch;
    return false;
  }
  long exponente = 0;
  if (i < n && (t[i] == u'e' || t[i] == u'E')) {
    ++i;
    bool expNeg = false;
    if (i < n && (t[i] == u'+' || t[i] == u'-')) expNeg = t[i++] == u'-';
    bool expAlguno = false;
    for (; i < n && t[i] >= u'0' && t[i] <= u'9'; ++i) {
      if (exponente < 100000) exponente = exponente * 10 + (t[i].unicode() - u'0');
      expAlguno = true;
    }
    if (!expAlguno) {
      *error = mismatch;
      return false;
    }
    if (expNeg) exponente = -exponente;
  }
  if (i != n) {
    *error = mismatch;
    return false;
  }
  // value = digitos * 10^(exponente - decimales)
  int z = 0;
  while (z < digitos.size() && digitos[z] == '0') ++z;
  digitos = digitos.mid(z);
  long escala = exponente - decimales;  // power of ten of the last digit
  // Drop trailing zeros into the scale.
  while (!digitos.isEmpty() && digitos.endsWith('0')) {
    digitos.chop(1);
    ++escala;
  }
  if (digitos.isEmpty()) {
    *out = QStringLiteral("0");
    return true;
  }
  // Integer digits beyond 29 cannot be held.
  const long enteros = static_cast<long>(digitos.size()) + escala;
  static const QByteArray kMaximo = "79228162514264337593543950335";
  if (enteros > 29 || (enteros == 29 && [&] {
        QByteArray ent = digitos.left(29);
        while (ent.size() < 29) ent += '0';
        return ent > kMaximo || (ent == kMaximo && digitos.size() > 29);
      }())) {
    *error = QStringLiteral("Overflow");
    return false;
  }
  // The reader's decimal: at most 28 significant digits and at most 28
  // fraction digits, rounding half away from zero, within the 96-bit range.
  const auto redondear = [](QByteArray d, long& esc, long guardar) {
    const long sobran = static_cast<long>(d.size()) - guardar;
    if (sobran <= 0) return d;
    if (guardar <= 0) {
      // Nothing is kept but a possible carry into the first kept place.
      const bool subir = guardar == 0 && d[0] >= '5';
      esc += sobran;
      return subir ? QByteArray("1") : QByteArray();
    }
    const bool subir = d[static_cast<int>(guardar)] >= '5';
    d.truncate(static_cast<int>(guardar));
    esc += sobran;
    if (subir) {
      int k = static_cast<int>(d.size()) - 1;
      while (k >= 0 && d[k] == '9') d[k--] = '0';
      if (k < 0) d.prepend('1');
      else d[k] = static_cast<char>(d[k] + 1);
    }
    return d;
  };
  {
    const long fraccion = escala < 0 ? -escala : 0;
    // Digits that must go for the scale limit alone.
    const long porEscala = std::max<long>(0, fraccion - 28);
    digitos = redondear(digitos, escala, std::min<long>(28, static_cast<long>(digitos.size()) - porEscala));
    while (!digitos.isEmpty() && digitos.endsWith('0')) {
      digitos.chop(1);
      ++escala;
    }
    if (digitos.isEmpty()) {
      *out = QStringLiteral("0");
      return true;
    }
    // The rounded value against the largest one held.
    const long enterosRedondeados = static_cast<long>(digitos.size()) + escala;
    if (enterosRedondeados > 29 ||
        (enterosRedondeados == 29 && digitos + QByteArray(static_cast<int>(std::max<long>(0, escala)), '0') > kMaximo)) {
      *error = QStringLiteral("Overflow");
      return false;
    }
  }
  QByteArray txt;
  if (escala >= 0) {
    txt = digitos + QByteArray(static_cast<int>(escala), '0');
  } else {
    const long frac = -escala;
    if (frac >= digitos.size()) {
      txt = "0." + QByteArray(static_cast<int>(frac - digitos.size()), '0') + digitos;
    } else {
      const int ent = static_cast<int>(digitos.size() - frac);
      txt = digitos.left(ent) + '.' + digitos.mid(ent);
    }
  }
  if (negativo) txt.prepend('-');
  *out = QString::fromLatin1(txt);
  return true;
}

JsonValue JsonLeerNumero(const QString& s, int& pos) {
  JsonSaltarBlancos(s, pos);
  const int inicio = pos;
  const int n = static_cast<int>(s.size());
  while (pos >= 1 && pos <= n) {
    const char16_t c = s.at(pos - 1).unicode();
    if ((c >= u'0' && c <= u'9') || c == u'+' || c == u'-' || c == u'.' || c == u'e' || c == u'E') {
      ++pos;
    } else {
      const QStringView crudo = QStringView(s).mid(inicio - 1, pos - inicio);
      if (yaNormalizado(crudo)) return JsonValue::number(crudo.toString());
      QString texto, error;
      if (!JsonConvertirDecimal(crudo.toString(), &texto, &error)) throw Falla{error};
      return JsonValue::number(texto);
    }
  }
  return {};  // the text ended while collecting
}

bool JsonLeerLogico(const QString& s, int& pos) {
  JsonSaltarBlancos(s, pos);
  const QStringView resto = pos >= 1 ? QStringView(s).mid(pos - 1) : QStringView(s);
  if (resto.startsWith(u"true")) {
    pos += 4;
    return true;
  }
  if (resto.startsWith(u"false")) {
    pos += 5;
    return false;
  }
  errores() += QStringLiteral("Invalid Boolean at position ") + pos2txt(pos) + QStringLiteral(" : ") + medio(s, pos) + kCrLf;
  return false;
}

JsonValue JsonLeerNulo(const QString& s, int& pos) {
  JsonSaltarBlancos(s, pos);
  const QStringView resto = pos >= 1 ? QStringView(s).mid(pos - 1) : QStringView(s);
  if (resto.startsWith(u"null")) {
    pos += 4;
    return JsonValue::null();
  }
  errores() += QStringLiteral("Invalid null value at position ") + pos2txt(pos) + QStringLiteral(" : ") + medio(s, pos) +
               kCrLf;
  return {};
}

JsonValue JsonParse(const QString& text) {
  errores().clear();
  profundidad() = 0;
  int pos = 1;
  JsonSaltarBlancos(text, pos);
  try {
    if (dentro(text, pos) && en(text, pos) == u'{') return JsonLeerObjeto(text, pos);
    if (dentro(text, pos) && en(text, pos) == u'[') return JsonLeerArreglo(text, pos);
  } catch (const Falla&) {
    return {};
  }
  errores() = QStringLiteral("Invalid JSON");
  return {};
}

}  // namespace remote
