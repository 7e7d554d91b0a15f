#pragma once
// The message and value prompts every window uses, and two helpers of list
// displays. Texts come in translated; "\n" written as backslash and n breaks
// a line.
#include <QString>
#include <QtGlobal>

namespace qm::gui {

void mensagemInformacao(const QString& texto, int tempoSeg = 0);
void mensagemErro(const QString& texto, int tempoSeg = 0);
void mensagemAviso(const QString& texto, int tempoSeg = 0);
// TfrmMsg::mrYes when the user chose "Sim"; anything else means no.
int mensagemPergunta(const QString& texto, int tempoSeg = 0);
void mensagemDica(const QString& id, const QString& texto, int altura);
// The text typed after "Ok"; empty after "Cancelar", Esc or the close box.
QString obterValor(const QString& titulo, const QString& texto, int altura);

// Thousands grouped by the locale; 0 gives the empty text ("#,##").
QString formatarNumero(long long valor);
// Size in bytes; 0 when the file exists but cannot be read; -1 when missing.
qint64 tamanhoArquivo(const QString& fileName);

}  // namespace qm::gui
