// [SECTION] The rows, each with its ten texts
// [SECTION] The ten records, built from the rows at compile time
#include "kit/dialogs/dialog_texts.hpp"

namespace dizirev::kit {
namespace {

// [SECTION] The rows, each with its ten texts
//
// Texts in the order of `Language`: en, zh-CN, zh-Hant, ja, ko, de, fr, es, pt, ru. A translation
// keeps the placeholders of the English text and puts the language's own quotation marks around
// a quoted one. Row 24, the maker's notice line, is one text for every language.
using Row = std::array<std::string_view, kLanguageCount>;

// Shared by the ten columns of row 24, so an edit here changes the line for every language at
// once, where an edit inside the table would reach a single one. It has to stand above kRows,
// which names it, and has to stay a constant expression, because kRows is itself constexpr. The
// row repeats the name for each column since a row given one entry would leave the other nine
// languages with an empty view.
constexpr std::string_view kMakerNotice = "© 2026 Ostrun Software";

// A text is found by position alone, first its row and then the column of its language; the
// numbers in the comments are labels the compiler ignores. A row with more than kLanguageCount
// texts does not compile, but one with fewer does, and its last columns become empty views. Commas
// matter for the same reason: adjacent literals join into one text, as the two halves of the
// German sentence in row 30 do. A comma lost between two texts would merge them, move each later
// language one column to the left and leave Russian empty.
constexpr Row kRows[kDialogTextCount] = {
    /* 0 */ {"Close", "关闭", "關閉", "閉じる", "닫기", "Schließen", "Fermer", "Cerrar", "Fechar",
             "Закрыть"},
    /* 1 */
    {"Cancel", "取消", "取消", "キャンセル", "취소", "Abbrechen", "Annuler", "Cancelar", "Cancelar",
     "Отмена"},
    /* 2 */
    {"Confirm", "确认", "確認", "確認", "확인", "Bestätigen", "Confirmer", "Confirmar", "Confirmar",
     "Подтвердить"},
    /* 3 */
    {"Save", "保存", "儲存", "保存", "저장", "Speichern", "Enregistrer", "Guardar", "Salvar",
     "Сохранить"},
    /* 4 */
    {"Discard", "放弃", "捨棄", "破棄", "버리기", "Verwerfen", "Abandonner", "Descartar",
     "Descartar", "Не сохранять"},
    /* 5 */
    {"Copy", "复制", "複製", "コピー", "복사", "Kopieren", "Copier", "Copiar", "Copiar",
     "Копировать"},
    /* 6 */
    {"Copied", "已复制", "已複製", "コピーしました", "복사됨", "Kopiert", "Copié", "Copiado",
     "Copiado", "Скопировано"},
    /* 7 */
    {"Retry", "重试", "重試", "再試行", "다시 시도", "Erneut versuchen", "Réessayer", "Reintentar",
     "Tentar novamente", "Повторить"},
    /* 8 */
    {"Clear", "清除", "清除", "クリア", "지우기", "Leeren", "Effacer", "Borrar", "Limpar",
     "Очистить"},
    /* 9 */
    {"Search…", "搜索…", "搜尋…", "検索…", "검색…", "Suchen…", "Rechercher…", "Buscar…",
     "Pesquisar…", "Поиск…"},
    /* 10 */
    {"No matching results", "没有匹配的结果", "沒有符合的結果", "一致する結果がありません",
     "일치하는 결과가 없습니다", "Keine passenden Ergebnisse", "Aucun résultat correspondant",
     "No hay resultados que coincidan", "Nenhum resultado correspondente", "Ничего не найдено"},
    /* 11 */
    {"Open Folder", "打开文件夹", "開啟資料夾", "フォルダーを開く", "폴더 열기", "Ordner öffnen",
     "Ouvrir le dossier", "Abrir carpeta", "Abrir pasta", "Открыть папку"},
    /* 12 */
    {"Reveal Logs", "显示日志", "顯示記錄檔", "ログを表示", "로그 보기", "Protokolle zeigen",
     "Afficher les journaux", "Mostrar registros", "Mostrar registros", "Показать журналы"},
    /* 13 */
    {"Don’t ask again", "不再询问", "不再詢問", "今後は確認しない", "다시 묻지 않기",
     "Nicht mehr fragen", "Ne plus demander", "No volver a preguntar", "Não perguntar novamente",
     "Больше не спрашивать"},
    /* 14 */
    {"About {product}", "关于 {product}", "關於 {product}", "{product} について", "{product} 정보",
     "Über {product}", "À propos de {product}", "Acerca de {product}", "Sobre o {product}",
     "О программе {product}"},
    /* 15 */
    {"Version", "版本", "版本", "バージョン", "버전", "Version", "Version", "Versión", "Versão",
     "Версия"},
    /* 16 */
    {"Build", "构建", "組建", "ビルド", "빌드", "Build", "Build", "Compilación", "Compilação",
     "Сборка"},
    /* 17 */
    {"Platform", "平台", "平台", "プラットフォーム", "플랫폼", "Plattform", "Plateforme",
     "Plataforma", "Plataforma", "Платформа"},
    /* 18 */
    {"Official Direct Release", "官方直装发行版", "官方直裝發行版", "公式ダイレクト版",
     "공식 직접 배포판", "Offizielle Direktversion", "Édition directe officielle",
     "Edición directa oficial", "Edição direta oficial", "Официальная прямая сборка"},
    /* 19 */
    {"Copy Info", "复制信息", "複製資訊", "情報をコピー", "정보 복사", "Infos kopieren",
     "Copier les infos", "Copiar información", "Copiar informações", "Копировать сведения"},
    /* 20 */
    {"Notices", "声明", "聲明", "ライセンス表記", "고지", "Hinweise", "Mentions", "Avisos",
     "Avisos", "Уведомления"},
    /* 21 */
    {"Shortcuts", "快捷键", "快速鍵", "ショートカット", "단축키", "Tastenkürzel", "Raccourcis",
     "Atajos", "Atalhos", "Сочетания клавиш"},
    /* 22 */
    {"Website", "网站", "網站", "ウェブサイト", "웹사이트", "Website", "Site web", "Sitio web",
     "Site", "Веб-сайт"},
    /* 23 */
    {"Privacy Policy", "隐私政策", "隱私權政策", "プライバシーポリシー", "개인정보 처리방침",
     "Datenschutzerklärung", "Politique de confidentialité", "Política de privacidad",
     "Política de privacidade", "Политика конфиденциальности"},
    /* 24 */
    {kMakerNotice, kMakerNotice, kMakerNotice, kMakerNotice, kMakerNotice, kMakerNotice,
     kMakerNotice, kMakerNotice, kMakerNotice, kMakerNotice},
    /* 25 */
    {"Save changes before closing {product}?", "关闭 {product} 前是否保存更改？",
     "關閉 {product} 前是否儲存變更？", "{product} を閉じる前に変更を保存しますか？",
     "{product}을(를) 닫기 전에 변경 사항을 저장할까요?",
     "Änderungen vor dem Beenden von {product} speichern?",
     "Enregistrer avant de fermer {product} ?", "¿Guardar los cambios antes de cerrar {product}?",
     "Salvar alterações antes de fechar o {product}?",
     "Сохранить изменения перед закрытием {product}?"},
    /* 26 */
    {"Save changes before opening another file?", "打开其他文件前是否保存更改？",
     "開啟其他檔案前是否儲存變更？", "別のファイルを開く前に変更を保存しますか？",
     "다른 파일을 열기 전에 변경 사항을 저장할까요?",
     "Änderungen vor dem Öffnen einer anderen Datei speichern?",
     "Enregistrer avant d’ouvrir un autre fichier ?",
     "¿Guardar los cambios antes de abrir otro archivo?",
     "Salvar alterações antes de abrir outro arquivo?",
     "Сохранить изменения перед открытием другого файла?"},
    /* 27 */
    {"Save changes before starting a new document?", "新建文档前是否保存更改？",
     "新增文件前是否儲存變更？", "新しい書類を始める前に変更を保存しますか？",
     "새 문서를 시작하기 전에 변경 사항을 저장할까요?",
     "Änderungen vor dem Anlegen eines neuen Dokuments speichern?",
     "Enregistrer avant de commencer un nouveau document ?",
     "¿Guardar los cambios antes de empezar un documento nuevo?",
     "Salvar alterações antes de iniciar um novo documento?",
     "Сохранить изменения перед созданием нового документа?"},
    /* 28 */
    {"Save changes before switching to “{target}”?", "切换到“{target}”前是否保存更改？",
     "切換至「{target}」前是否儲存變更？", "「{target}」へ切り替える前に変更を保存しますか？",
     "“{target}”(으)로 전환하기 전에 변경 사항을 저장할까요?",
     "Änderungen vor dem Wechsel zu „{target}“ speichern?",
     "Enregistrer avant de passer à « {target} » ?",
     "¿Guardar los cambios antes de cambiar a «{target}»?",
     "Salvar alterações antes de mudar para “{target}”?",
     "Сохранить изменения перед переходом к «{target}»?"},
    /* 29 */
    {"Your edits will be permanently lost if you continue without saving.",
     "如果不保存就继续，您的编辑将永久丢失。", "若未儲存就繼續，您的編輯將永久遺失。",
     "保存せずに続けると、編集内容は完全に失われます。",
     "저장하지 않고 계속하면 편집 내용이 영구적으로 사라집니다.",
     "Wenn Sie ohne Speichern fortfahren, gehen Ihre Änderungen endgültig verloren.",
     "Si vous continuez sans enregistrer, vos modifications seront définitivement perdues.",
     "Si continúas sin guardar, tus cambios se perderán para siempre.",
     "Se continuar sem salvar, suas edições serão perdidas permanentemente.",
     "Если продолжить без сохранения, изменения будут безвозвратно потеряны."},
    /* 30 */
    {"This workspace has unsaved edits. Continuing will discard them permanently.",
     "此工作区有未保存的编辑。继续将永久放弃这些编辑。",
     "此工作區有未儲存的編輯。繼續將永久捨棄這些編輯。",
     "このワークスペースには未保存の編集があります。続けると完全に破棄されます。",
     "이 작업 공간에 저장되지 않은 편집이 있습니다. 계속하면 영구적으로 삭제됩니다.",
     "Dieser Arbeitsbereich enthält ungespeicherte Änderungen. Wenn Sie fortfahren, werden sie "
     "endgültig verworfen.",
     "Cet espace de travail contient des modifications non enregistrées. Continuer les supprimera "
     "définitivement.",
     "Este espacio de trabajo tiene cambios sin guardar. Si continúas, se descartarán para "
     "siempre.",
     "Este espaço de trabalho tem edições não salvas. Continuar irá descartá-las permanentemente.",
     "В этом рабочем пространстве есть несохранённые изменения. Если продолжить, они будут "
     "безвозвратно удалены."},
    /* 31 */
    {"Save & Close", "保存并关闭", "儲存並關閉", "保存して閉じる", "저장 후 닫기",
     "Speichern & schließen", "Enregistrer et fermer", "Guardar y cerrar", "Salvar e fechar",
     "Сохранить и закрыть"},
    /* 32 */
    {"Save & Continue", "保存并继续", "儲存並繼續", "保存して続行", "저장 후 계속",
     "Speichern & fortfahren", "Enregistrer et continuer", "Guardar y continuar",
     "Salvar e continuar", "Сохранить и продолжить"},
    /* 33 */
    {"Save As…", "另存为…", "另存新檔…", "名前を付けて保存…", "다른 이름으로 저장…",
     "Speichern unter…", "Enregistrer sous…", "Guardar como…", "Salvar como…", "Сохранить как…"},
    /* 34 */
    {"Discard Changes", "放弃更改", "捨棄變更", "変更を破棄", "변경 사항 버리기",
     "Änderungen verwerfen", "Abandonner les modifications", "Descartar cambios",
     "Descartar alterações", "Отменить изменения"},
    /* 35 */
    {"Keep Editing", "继续编辑", "繼續編輯", "編集を続ける", "계속 편집", "Weiter bearbeiten",
     "Continuer l’édition", "Seguir editando", "Continuar editando", "Продолжить редактирование"},
    /* 36 */
    {"Saving changes…", "正在保存更改…", "正在儲存變更…", "変更を保存しています…",
     "변경 사항 저장 중…", "Änderungen werden gespeichert…", "Enregistrement des modifications…",
     "Guardando cambios…", "Salvando alterações…", "Сохранение изменений…"},
    /* 37 */
    {"Unsaved", "未保存", "未儲存", "未保存", "저장 안 됨", "Nicht gespeichert", "Non enregistré",
     "Sin guardar", "Não salvo", "Не сохранено"},
    /* 38 */
    {"RECENT", "最近使用", "最近使用", "最近使用した項目", "최근 항목", "ZULETZT", "RÉCENTS",
     "RECIENTES", "RECENTES", "НЕДАВНИЕ"},
    /* 39 */
    {"Clear", "清除", "清除", "クリア", "지우기", "Leeren", "Effacer", "Borrar", "Limpar",
     "Очистить"},
    /* 40 */
    {"Try Sample", "试用示例", "試用範例", "サンプルを試す", "샘플 사용해 보기",
     "Beispiel ausprobieren", "Essayer l’exemple", "Probar ejemplo", "Experimentar exemplo",
     "Открыть пример"},
    /* 41 */
    {"Start Blank", "新建空白", "新增空白", "空白から始める", "빈 문서로 시작", "Leer beginnen",
     "Commencer à vide", "Empezar en blanco", "Começar em branco", "Начать с нуля"},
    /* 42 */
    {"Show on launch", "启动时显示", "啟動時顯示", "起動時に表示", "시작 시 표시",
     "Beim Start anzeigen", "Afficher au démarrage", "Mostrar al iniciar", "Mostrar ao iniciar",
     "Показывать при запуске"},
    /* 43 */
    {"Drop files anywhere on the workspace to open directly.",
     "将文件拖放到工作区任意位置即可直接打开。", "將檔案拖放到工作區任意位置即可直接開啟。",
     "ファイルをワークスペースのどこかにドロップすると、そのまま開きます。",
     "작업 공간 아무 곳에나 파일을 끌어다 놓으면 바로 열립니다.",
     "Dateien irgendwo im Arbeitsbereich ablegen, um sie direkt zu öffnen.",
     "Déposez des fichiers n’importe où dans l’espace de travail pour les ouvrir directement.",
     "Suelta archivos en cualquier parte del espacio de trabajo para abrirlos directamente.",
     "Solte arquivos em qualquer lugar do espaço de trabalho para abri-los diretamente.",
     "Перетащите файлы в любое место рабочего пространства, чтобы сразу открыть их."},
    /* 44 */
    {"Keyboard Shortcuts", "键盘快捷键", "鍵盤快速鍵", "キーボードショートカット", "키보드 단축키",
     "Tastenkürzel", "Raccourcis clavier", "Atajos de teclado", "Atalhos de teclado",
     "Сочетания клавиш"},
    /* 45 */
    {"Quick reference for transport, editing, and navigation", "播放控制、编辑和导航的快速参考",
     "播放控制、編輯與導覽的快速參考", "再生操作・編集・移動のクイックリファレンス",
     "재생 제어, 편집, 탐색 빠른 참조", "Kurzübersicht für Transport, Bearbeitung und Navigation",
     "Aide-mémoire pour le transport, l’édition et la navigation",
     "Referencia rápida de transporte, edición y navegación",
     "Referência rápida de transporte, edição e navegação",
     "Краткий справочник по транспорту, правке и навигации"},
    /* 46 */
    {"Filter shortcuts or keys…", "筛选快捷键或按键…", "篩選快速鍵或按鍵…",
     "ショートカットやキーで絞り込む…", "단축키 또는 키 필터…", "Kürzel oder Tasten filtern…",
     "Filtrer les raccourcis ou les touches…", "Filtrar atajos o teclas…",
     "Filtrar atalhos ou teclas…", "Фильтр по сочетаниям или клавишам…"},
    /* 47 */
    {"No shortcuts match “{query}”.", "没有与“{query}”匹配的快捷键。",
     "沒有符合「{query}」的快速鍵。", "「{query}」に一致するショートカットはありません。",
     "“{query}”와(과) 일치하는 단축키가 없습니다.", "Keine Tastenkürzel passen zu „{query}“.",
     "Aucun raccourci ne correspond à « {query} ».", "Ningún atajo coincide con «{query}».",
     "Nenhum atalho corresponde a “{query}”.", "Нет сочетаний, подходящих под «{query}»."},
    /* 48 */
    {"Elapsed", "已用时间", "經過時間", "経過時間", "경과 시간", "Vergangen", "Écoulé",
     "Transcurrido", "Decorrido", "Прошло"},
    /* 49 */
    {"Cancelling…", "正在取消…", "正在取消…", "キャンセルしています…", "취소하는 중…",
     "Wird abgebrochen…", "Annulation…", "Cancelando…", "Cancelando…", "Отмена…"},
    /* 50 */
    {"Working…", "正在处理…", "正在處理…", "処理しています…", "처리 중…", "Wird bearbeitet…",
     "Traitement…", "Procesando…", "Processando…", "Выполняется…"},
    /* 51 */
    {"Open-Source & Third-Party Notices", "开源与第三方声明", "開放原始碼與第三方聲明",
     "オープンソースおよびサードパーティのライセンス表記", "오픈 소스 및 타사 고지",
     "Open-Source- und Drittanbieterhinweise", "Mentions open source et de tiers",
     "Avisos de código abierto y de terceros", "Avisos de código aberto e de terceiros",
     "Уведомления об открытом и стороннем ПО"},
    /* 52 */
    {"Licenses and attributions included with this software", "本软件附带的许可证与署名",
     "本軟體隨附的授權與署名", "このソフトウェアに含まれるライセンスと帰属表示",
     "이 소프트웨어에 포함된 라이선스 및 저작자 표시",
     "Lizenzen und Quellenangaben, die dieser Software beiliegen",
     "Licences et attributions incluses avec ce logiciel",
     "Licencias y atribuciones incluidas con este software",
     "Licenças e atribuições incluídas neste software",
     "Лицензии и указания авторства, входящие в эту программу"},
    /* 53 */
    {"Filter licenses or libraries…", "筛选许可证或库…", "篩選授權或程式庫…",
     "ライセンスやライブラリで絞り込む…", "라이선스 또는 라이브러리 필터…",
     "Lizenzen oder Bibliotheken filtern…", "Filtrer les licences ou les bibliothèques…",
     "Filtrar licencias o bibliotecas…", "Filtrar licenças ou bibliotecas…",
     "Фильтр по лицензиям или библиотекам…"},
    /* 54 */
    {"Copy Notices", "复制声明", "複製聲明", "ライセンス表記をコピー", "고지 복사",
     "Hinweise kopieren", "Copier les mentions", "Copiar avisos", "Copiar avisos",
     "Копировать уведомления"},
    /* 55 */
    {"Please enter a name.", "请输入名称。", "請輸入名稱。", "名前を入力してください。",
     "이름을 입력하세요.", "Bitte geben Sie einen Namen ein.", "Veuillez saisir un nom.",
     "Introduce un nombre.", "Digite um nome.", "Введите название."},
    /* 56 */
    {"Maximum length is {max} characters.", "最多支持 {max} 个字符。", "長度上限為 {max} 個字元。",
     "最大 {max} 文字まで入力できます。", "최대 {max}자까지 입력할 수 있습니다.",
     "Maximal {max} Zeichen zulässig.", "La longueur maximale est de {max} caractères.",
     "La longitud máxima es de {max} caracteres.", "O tamanho máximo é de {max} caracteres.",
     "Максимальная длина — {max} символов."},
    /* 57 */
    {"Delete permanently?", "要永久删除吗？", "要永久刪除嗎？", "完全に削除しますか？",
     "영구적으로 삭제할까요?", "Endgültig löschen?", "Supprimer définitivement ?",
     "¿Eliminar para siempre?", "Excluir permanentemente?", "Удалить безвозвратно?"},
    /* 58 */
    {"Delete", "删除", "刪除", "削除", "삭제", "Löschen", "Supprimer", "Eliminar", "Excluir",
     "Удалить"},
    /* 59 */
    {"Replace existing item?", "要替换现有项目吗？", "要取代現有項目嗎？",
     "既存の項目を置き換えますか？", "기존 항목을 바꿀까요?", "Vorhandenen Eintrag ersetzen?",
     "Remplacer l’élément existant ?", "¿Reemplazar el elemento existente?",
     "Substituir o item existente?", "Заменить существующий элемент?"},
    /* 60 */
    {"Replace", "替换", "取代", "置き換え", "바꾸기", "Ersetzen", "Remplacer", "Reemplazar",
     "Substituir", "Заменить"},
    /* 61 */
    {"Reset to defaults?", "要恢复默认设置吗？", "要還原為預設值嗎？", "初期設定に戻しますか？",
     "기본값으로 재설정할까요?", "Auf Standardwerte zurücksetzen?",
     "Rétablir les valeurs par défaut ?", "¿Restablecer los valores predeterminados?",
     "Restaurar os padrões?", "Сбросить к значениям по умолчанию?"},
    /* 62 */
    {"Reset", "重置", "重設", "リセット", "재설정", "Zurücksetzen", "Réinitialiser", "Restablecer",
     "Redefinir", "Сбросить"},
    /* 63 */
    {"Clear current content?", "要清除当前内容吗？", "要清除目前內容嗎？",
     "現在の内容をクリアしますか？", "현재 내용을 지울까요?", "Aktuellen Inhalt leeren?",
     "Effacer le contenu actuel ?", "¿Borrar el contenido actual?", "Limpar o conteúdo atual?",
     "Очистить текущее содержимое?"},
    /* 64 */
    {"Clear", "清除", "清除", "クリア", "지우기", "Leeren", "Effacer", "Borrar", "Limpar",
     "Очистить"},
    /* 65 */
    {"Type “{token}” to confirm", "请输入“{token}”以确认操作", "請輸入「{token}」以確認操作",
     "確認のため「{token}」と入力してください", "확인하려면 “{token}”을(를) 입력하세요",
     "Zum Bestätigen „{token}“ eingeben", "Saisissez « {token} » pour confirmer",
     "Escribe «{token}» para confirmar", "Digite “{token}” para confirmar",
     "Введите «{token}» для подтверждения"},
    /* 66 */
    {"Something went wrong", "操作未能完成", "操作未能完成", "エラーが発生しました",
     "문제가 발생했습니다", "Vorgang fehlgeschlagen", "Une erreur est survenue",
     "No se pudo completar la operación", "Não foi possível concluir a ação",
     "Не удалось выполнить операцию"},
    /* 67 */
    {"Technical Details", "技术详情", "技術詳細資料", "技術的な詳細", "기술 세부 정보",
     "Technische Details", "Détails techniques", "Detalles técnicos", "Detalhes técnicos",
     "Технические подробности"},
    /* 68 */
    {"Copy Diagnostics", "复制诊断信息", "複製診斷資訊", "診断情報をコピー", "진단 정보 복사",
     "Diagnose kopieren", "Copier les diagnostics", "Copiar diagnóstico", "Copiar diagnóstico",
     "Копировать диагностику"},
    /* 69 */
    {"Remove", "移除", "移除", "削除", "제거", "Entfernen", "Retirer", "Quitar", "Remover",
     "Убрать"},
};

// [SECTION] The ten records, built from the rows at compile time

constexpr std::array<DialogTexts, kLanguageCount> make_records() {
    // Turns the table from row-first to language-first. kRows keeps the translations of one text
    // side by side, which suits editing, while a dialog needs the texts of a single language
    // together, so the result holds one record per language. The braces value-initialise the
    // records before the loops fill them, so an entry the loops did not reach would have a
    // defined, empty value.
    std::array<DialogTexts, kLanguageCount> records{};
    // The index doubles as the number of the language: it selects the column read from kRows and
    // the record written, and dialog_texts_for later picks the record by the enumerator's value.
    // All three must agree, so a new language takes the same place in Language and in each row. In
    // the order given above the table, 0 is English, 5 is German and 9 is Russian. Two columns
    // swapped in one row would show one language's text among the other's, and nothing here would
    // notice.
    for (std::size_t language = 0; language < kLanguageCount; ++language) {
        // Row numbers carry over unchanged, so rows[31] is the save-and-close label in whichever
        // record is chosen. Whatever selects a text by number depends on the order of kRows: a row
        // inserted before 31 would push that label to 32 and shift all that follow, while one
        // appended after 69 leaves the existing numbers alone. kDialogTextCount has to grow with
        // the table. A row beyond the count does not compile, but a count larger than the table
        // does, and the surplus rows hold empty texts.
        for (std::size_t row = 0; row < kDialogTextCount; ++row) {
            // The two indices change places here: kRows[31][5], "Speichern & schließen", becomes
            // records[5].rows[31], and kRows[0][3], "閉じる", becomes records[3].rows[0]. The entries
            // of kRows are views of string literals, whose storage lasts as long as the program,
            // so the text behind them outlives this function. Since the call is evaluated while
            // compiling, an index past the end of either array would stop the build instead of
            // reading stray memory.
            records[language].rows[row] = kRows[row][language];
        }
    }
    // Each record now has the same rows and differs only in wording. A text that is the same for
    // every language, such as row 24, is present in each record, so a reader needs no special case
    // for it. Rows with equal wording stay separate entries too: 8, 39 and 64 all read "Clear",
    // and changing one of them leaves the other two as they are.
    return records;
}

// Being constexpr, the records are finished before the program starts and need no run-time set-up.
// Code that runs during the initialisation of other static objects can therefore already ask for
// texts, whatever the order in which those objects are built. They never change afterwards, so
// reading them needs no lock. Switching language means choosing another record, not rewriting this
// one.
constexpr std::array<DialogTexts, kLanguageCount> kRecords = make_records();

}  // namespace

// Gives a reference to one of the static records, so it stays valid for the whole run and nobody
// has to free it. A reference that is kept does not follow a later change of language;
// dialog_texts asks for the active language on each call. Placeholders come back unfilled:
// {product} in rows 14 and 25, {target} in 28, {query} in 47, {max} in 56 and {token} in 65. Their
// place in the sentence varies, with {product} opening the Japanese title in row 14 but closing
// the English one, so whoever fills them must search for the name.
const DialogTexts& dialog_texts_for(Language language) {
    // The unsigned type lets one comparison below cover both ends: should an enumerator have a
    // negative value, the conversion wraps it to a huge index, which fails the same upper bound as
    // a value that is too large.
    const auto index = static_cast<std::size_t>(language);
    // Any value without a record of its own falls back to record 0, so the lookup cannot fail and
    // callers need no check. With ten records, 9 gives Russian, while 10 or a wrapped negative
    // value gives English. The fallback is English only because English is the first column of
    // kRows; reordering the columns would change it as well.
    return kRecords[index < kRecords.size() ? index : 0];
}

}  // namespace dizirev::kit
