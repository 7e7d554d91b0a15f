#define PCRE2_CODE_UNIT_WIDTH 8
#include "engine/readers/TPcrePattern.h"

#include <pcre2.h>

#include <stdexcept>

#include "core/TIdiomaCaptions.h"

namespace qm {

namespace {

// Matching state of one thread: reused by every search it makes, so that a
// search per table row or cell costs no allocation.
class TScratch {
 public:
  TScratch() {
    FData = pcre2_match_data_create(kPares, nullptr);
    FContexto = pcre2_match_context_create(nullptr);
    FPilha = pcre2_jit_stack_create(32 * 1024, 8 * 1024 * 1024, nullptr);
    if (!FData || !FContexto) throw std::bad_alloc();
    if (FPilha) pcre2_jit_stack_assign(FContexto, nullptr, FPilha);
    // The searches are kept linear by their callers; the library's step
    // limit would only turn a large page into a failure.
    pcre2_set_match_limit(FContexto, UINT32_MAX);
  }
  ~TScratch() {
    pcre2_jit_stack_free(FPilha);
    pcre2_match_context_free(FContexto);
    pcre2_match_data_free(FData);
  }
  TScratch(const TScratch&) = delete;
  TScratch& operator=(const TScratch&) = delete;

  static constexpr int kPares = 10;
  pcre2_match_data* FData = nullptr;
  pcre2_match_context* FContexto = nullptr;
  pcre2_jit_stack* FPilha = nullptr;
};

TScratch& scratch() {
  thread_local TScratch s;
  return s;
}

std::string pcreMessage(int code) {
  PCRE2_UCHAR buffer[256];
  if (pcre2_get_error_message(code, buffer, sizeof buffer) < 0) return "PCRE2 error " + std::to_string(code);
  return reinterpret_cast<const char*>(buffer);
}

// Runs one search; false when there is no match, throws on any other outcome.
bool run(pcre2_code* code, const std::string& pattern, std::string_view subject, std::size_t from,
         std::uint32_t options, std::size_t lastStart) {
  TScratch& s = scratch();
  pcre2_set_offset_limit(s.FContexto, lastStart == static_cast<std::size_t>(-1) ? PCRE2_UNSET : lastStart);
  const int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(subject.data()), subject.size(), from, options,
                             s.FData, s.FContexto);
  if (rc == PCRE2_ERROR_NOMATCH) return false;
  if (rc < 0) throw std::runtime_error(t("Erro na expressão regular ") + pattern + ": " + pcreMessage(rc));
  return true;
}

}  // namespace

TPcrePattern::TPcrePattern(std::string_view pattern, unsigned opcoes) : FPattern(pattern) {
  pcre2_compile_context* ctx = pcre2_compile_context_create(nullptr);
  if (!ctx) throw std::bad_alloc();
  pcre2_set_newline(ctx, PCRE2_NEWLINE_ANYCRLF);
  int erro = 0;
  PCRE2_SIZE onde = 0;
  std::uint32_t opts = PCRE2_USE_OFFSET_LIMIT;
  if (opcoes & kMultiLinha) opts |= PCRE2_MULTILINE;
  FCode = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(), opts, &erro, &onde, ctx);
  pcre2_compile_context_free(ctx);
  if (!FCode) throw std::logic_error("pattern " + FPattern + " at " + std::to_string(onde) + ": " + pcreMessage(erro));
  // Without JIT the interpreter gives the same matches, only slower.
  pcre2_jit_compile(FCode, PCRE2_JIT_COMPLETE);
  if (opcoes & kNaoVazio) FMatchOptions |= PCRE2_NOTEMPTY;
}

TPcrePattern::~TPcrePattern() { pcre2_code_free(FCode); }

bool TPcrePattern::find(std::string_view subject, std::size_t from, TPcreSpan* groups, int n,
                        std::size_t lastStart) const {
  if (from > subject.size() || from > lastStart) return false;
  if (!run(FCode, FPattern, subject, from, FMatchOptions, lastStart)) return false;
  pcre2_match_data* data = scratch().FData;
  const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
  const int pares = static_cast<int>(pcre2_get_ovector_count(data));
  for (int g = 0; g < n; ++g) {
    if (g < pares && ov[2 * g] != PCRE2_UNSET) groups[g] = {ov[2 * g], ov[2 * g + 1]};
    else groups[g] = {};
  }
  return true;
}

std::string TPcrePattern::replaceAll(std::string_view subject, std::string_view by) const {
  std::string out;
  std::size_t copiado = 0, from = 0;
  std::uint32_t extra = 0;
  bool algum = false;
  pcre2_match_data* data = scratch().FData;
  while (from <= subject.size()) {
    if (!run(FCode, FPattern, subject, from, FMatchOptions | extra, static_cast<std::size_t>(-1))) {
      if (!extra) break;
      // No non-empty match where an empty one was: step over one character
      // (a CR LF counts as one) and search on, as a global replace does.
      extra = 0;
      if (from >= subject.size()) break;
      from += subject.compare(from, 2, "\r\n") == 0 ? 2 : 1;
      continue;
    }
    const PCRE2_SIZE* ov = pcre2_get_ovector_pointer(data);
    if (!algum) out.reserve(subject.size());
    algum = true;
    out.append(subject.substr(copiado, ov[0] - copiado));
    out.append(by);
    copiado = ov[1];
    from = ov[1];
    extra = ov[0] == ov[1] ? PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED : 0;
  }
  if (!algum) return std::string(subject);
  out.append(subject.substr(copiado));
  return out;
}

}  // namespace qm
