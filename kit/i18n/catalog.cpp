// [SECTION] The kit catalogue, one row per key with its ten texts
// [SECTION] Per-language tables, built from the rows at compile time
// [SECTION] Lookups
#include "kit/i18n/catalog.hpp"

#include <array>
#include <string>

namespace dizirev::kit {
namespace {

// [SECTION] The kit catalogue, one row per key with its ten texts
//
// Texts in the order of `Language`: en, zh-CN, zh-Hant, ja, ko, de, fr, es, pt, ru. Every text
// keeps exactly the placeholders of its English text (a test checks it). Keeping a key's ten
// texts on one row is what keeps the ten tables aligned: the tables themselves are made from
// these rows below.
struct KitRow {
    // Matched byte for byte, so case and dots count. A counted text is a family of rows that share
    // a base and end in ".one", ".few", ".many" or ".other"; `catalog_lookup_plural` builds those
    // endings itself, so a family without an ".other" row has only its bare base to fall back on.
    std::string_view key;
    // The column number is the numeric value of `Language`, because `kit_catalog_table` casts the
    // language to this index. A row with fewer than ten texts still compiles: the missing ones at
    // the end become empty strings, which count as present values, so a lookup returns an empty
    // text and does not fall back to English.
    std::array<std::string_view, kLanguageCount> text;
};

// The order of the rows means nothing to the lookups, which scan by key, but it becomes the order
// of every table. Nothing here rejects a key that appears twice: the scan stops at the first
// match, so the lookups would not reach the later row. The counted families differ in depth:
// "command.count" has all four endings, "search.result" only ".one" and ".other", so Russian with
// a count of 3 asks for "search.result.few", finds nothing and takes "search.result.other".
constexpr KitRow kKitRows[] = {
    {"window.close",
     {"Close", "关闭", "關閉", "閉じる", "닫기", "Schließen", "Fermer", "Cerrar", "Fechar",
      "Закрыть"}},
    {"window.minimize",
     {"Minimize", "最小化", "最小化", "最小化", "최소화", "Minimieren", "Réduire", "Minimizar",
      "Minimizar", "Свернуть"}},
    {"window.maximize",
     {"Maximize", "最大化", "最大化", "最大化", "최대화", "Maximieren", "Agrandir", "Maximizar",
      "Maximizar", "Развернуть"}},
    {"window.restore",
     {"Restore", "还原", "還原", "元のサイズに戻す", "이전 크기로", "Wiederherstellen", "Restaurer",
      "Restaurar", "Restaurar", "Восстановить"}},
    {"search.placeholder",
     {"Search…", "搜索…", "搜尋…", "検索…", "검색…", "Suchen…", "Rechercher…", "Buscar…",
      "Pesquisar…", "Поиск…"}},
    {"select.custom",
     {"Custom", "自定义", "自訂", "カスタム", "사용자 지정", "Benutzerdefiniert", "Personnalisé",
      "Personalizado", "Personalizado", "Другое"}},
    {"select.prompt",
     {"Select…", "请选择…", "請選擇…", "選択…", "선택…", "Auswählen…", "Choisir…", "Seleccionar…",
      "Selecionar…", "Выбрать…"}},
    {"select.empty",
     {"No matching options", "没有匹配的选项", "沒有符合的選項", "一致する項目がありません",
      "일치하는 항목이 없습니다", "Keine passenden Optionen", "Aucune option correspondante",
      "No hay opciones que coincidan", "Nenhuma opção correspondente", "Нет подходящих вариантов"}},
    {"search.clear",
     {"Clear search", "清除搜索", "清除搜尋", "検索をクリア", "검색어 지우기", "Suche löschen",
      "Effacer la recherche", "Borrar la búsqueda", "Limpar pesquisa", "Очистить поиск"}},
    {"password.show",
     {"Show password", "显示密码", "顯示密碼", "パスワードを表示", "비밀번호 표시",
      "Passwort anzeigen", "Afficher le mot de passe", "Mostrar contraseña", "Mostrar senha",
      "Показать пароль"}},
    {"password.hide",
     {"Hide password", "隐藏密码", "隱藏密碼", "パスワードを隠す", "비밀번호 숨기기",
      "Passwort verbergen", "Masquer le mot de passe", "Ocultar contraseña", "Ocultar senha",
      "Скрыть пароль"}},
    {"value.decrease",
     {"Decrease value", "减小数值", "減少數值", "値を下げる", "값 줄이기", "Wert verringern",
      "Diminuer la valeur", "Reducir el valor", "Diminuir valor", "Уменьшить значение"}},
    {"value.increase",
     {"Increase value", "增大数值", "增加數值", "値を上げる", "값 늘리기", "Wert erhöhen",
      "Augmenter la valeur", "Aumentar el valor", "Aumentar valor", "Увеличить значение"}},
    {"value.edit_hint",
     {"Click the number to type a value. Drag to adjust, or hold Shift while dragging for finer "
      "control.",
      "点击数字可直接输入数值。拖动可调整，拖动时按住 Shift 可进行微调。",
      "點擊數字可直接輸入數值。拖曳可調整，拖曳時按住 Shift 可進行微調。",
      "数値をクリックすると値を入力できます。ドラッグで調整し、Shift "
      "を押しながらドラッグすると細かく調整できます。",
      "숫자를 클릭하면 값을 입력할 수 있습니다. 드래그하여 조정하고, Shift를 누른 채 드래그하면 더 "
      "세밀하게 조정됩니다.",
      "Klicken Sie auf die Zahl, um einen Wert einzugeben. Ziehen zum Anpassen, mit gedrückter "
      "Umschalttaste für feinere Schritte.",
      "Cliquez sur le nombre pour saisir une valeur. Faites glisser pour régler, ou maintenez Maj "
      "en faisant glisser pour plus de précision.",
      "Haz clic en el número para escribir un valor. Arrastra para ajustar o mantén Mayús mientras "
      "arrastras para un control más fino.",
      "Clique no número para digitar um valor. Arraste para ajustar ou segure Shift enquanto "
      "arrasta para um controle mais fino.",
      "Щёлкните число, чтобы ввести значение. Перетаскивайте для настройки; с зажатой Shift — "
      "точнее."}},
    {"page.previous",
     {"Previous page", "上一页", "上一頁", "前のページ", "이전 페이지", "Vorherige Seite",
      "Page précédente", "Página anterior", "Página anterior", "Предыдущая страница"}},
    {"page.next",
     {"Next page", "下一页", "下一頁", "次のページ", "다음 페이지", "Nächste Seite",
      "Page suivante", "Página siguiente", "Próxima página", "Следующая страница"}},
    {"page.summary",
     {"{start}–{end} of {total}", "第 {start}–{end} 项，共 {total} 项",
      "第 {start}–{end} 項，共 {total} 項", "{total} 件中 {start}–{end} 件",
      "전체 {total}개 중 {start}–{end}개", "{start}–{end} von {total}", "{start}–{end} sur {total}",
      "{start}–{end} de {total}", "{start}–{end} de {total}", "{start}–{end} из {total}"}},
    {"page.empty",
     {"No items", "没有项目", "沒有項目", "項目がありません", "항목 없음", "Keine Einträge",
      "Aucun élément", "No hay elementos", "Nenhum item", "Нет элементов"}},
    {"notification.dismiss",
     {"Dismiss notification", "关闭通知", "關閉通知", "通知を閉じる", "알림 닫기",
      "Benachrichtigung schließen", "Ignorer la notification", "Descartar notificación",
      "Dispensar notificação", "Закрыть уведомление"}},
    {"gain.input",
     {"Input gain", "输入增益", "輸入增益", "入力ゲイン", "입력 게인", "Eingangspegel",
      "Gain d’entrée", "Ganancia de entrada", "Ganho de entrada", "Входное усиление"}},
    {"gain.output",
     {"Output gain", "输出增益", "輸出增益", "出力ゲイン", "출력 게인", "Ausgangspegel",
      "Gain de sortie", "Ganancia de salida", "Ganho de saída", "Выходное усиление"}},
    {"waveform.preview",
     {"Waveform preview", "波形预览", "波形預覽", "波形プレビュー", "파형 미리 보기",
      "Wellenform-Vorschau", "Aperçu de la forme d’onde", "Vista previa de la forma de onda",
      "Prévia da forma de onda", "Просмотр формы волны"}},
    {"action.cancel",
     {"Cancel", "取消", "取消", "キャンセル", "취소", "Abbrechen", "Annuler", "Cancelar",
      "Cancelar", "Отмена"}},
    {"action.save",
     {"Save", "保存", "儲存", "保存", "저장", "Speichern", "Enregistrer", "Guardar", "Salvar",
      "Сохранить"}},
    {"action.apply",
     {"Apply", "应用", "套用", "適用", "적용", "Anwenden", "Appliquer", "Aplicar", "Aplicar",
      "Применить"}},
    {"action.reset",
     {"Reset", "重置", "重設", "リセット", "재설정", "Zurücksetzen", "Réinitialiser", "Restablecer",
      "Redefinir", "Сбросить"}},
    {"appearance.light",
     {"Light", "浅色", "淺色", "ライト", "라이트", "Hell", "Clair", "Claro", "Claro", "Светлая"}},
    {"appearance.dark",
     {"Dark", "深色", "深色", "ダーク", "다크", "Dunkel", "Sombre", "Oscuro", "Escuro", "Тёмная"}},
    {"appearance.system",
     {"System", "跟随系统", "跟隨系統", "システム", "시스템", "System", "Système", "Sistema",
      "Sistema", "Системная"}},
    {"density.compact",
     {"Compact", "紧凑", "緊湊", "コンパクト", "좁게", "Kompakt", "Compact", "Compacto", "Compacto",
      "Компактно"}},
    {"density.comfortable",
     {"Comfortable", "宽松", "寬鬆", "ゆったり", "넓게", "Komfortabel", "Confortable", "Cómodo",
      "Confortável", "Просторно"}},
    {"language.label",
     {"Language", "语言", "語言", "言語", "언어", "Sprache", "Langue", "Idioma", "Idioma", "Язык"}},
    {"action.retry",
     {"Retry", "重试", "重試", "再試行", "다시 시도", "Erneut versuchen", "Réessayer", "Reintentar",
      "Tentar novamente", "Повторить"}},
    {"action.copy",
     {"Copy", "复制", "複製", "コピー", "복사", "Kopieren", "Copier", "Copiar", "Copiar",
      "Копировать"}},
    {"bar.prompt",
     {"Type a command…", "输入命令…", "輸入指令…", "コマンドを入力…", "명령 입력…",
      "Befehl eingeben…", "Saisissez une commande…", "Escribe un comando…", "Digite um comando…",
      "Введите команду…"}},
    {"bar.empty",
     {"No matching commands", "没有匹配的命令", "沒有符合的指令", "一致するコマンドがありません",
      "일치하는 명령이 없습니다", "Keine passenden Befehle", "Aucune commande correspondante",
      "No hay comandos que coincidan", "Nenhum comando correspondente", "Нет подходящих команд"}},
    {"bar.go", {"Go", "执行", "執行", "実行", "실행", "Los", "Aller", "Ir", "Ir", "Перейти"}},
    {"bar.pass",
     {"Pass {pass} of {count}", "第 {pass} 遍，共 {count} 遍", "第 {pass} 遍，共 {count} 遍",
      "{count} 回中 {pass} 回目", "{count}회 중 {pass}회차", "Durchgang {pass} von {count}",
      "Passe {pass} sur {count}", "Pasada {pass} de {count}", "Passagem {pass} de {count}",
      "Проход {pass} из {count}"}},
    {"search.result.one",
     {"{count} result", "{count} 个结果", "{count} 個結果", "{count} 件の結果", "결과 {count}개",
      "{count} Ergebnis", "{count} résultat", "{count} resultado", "{count} resultado",
      "{count} результат"}},
    {"search.result.other",
     {"{count} results", "{count} 个结果", "{count} 個結果", "{count} 件の結果", "결과 {count}개",
      "{count} Ergebnisse", "{count} résultats", "{count} resultados", "{count} resultados",
      "{count} результатов"}},
    {"command.search",
     {"Search commands…", "搜索命令…", "搜尋指令…", "コマンドを検索…", "명령 검색…",
      "Befehle suchen…", "Rechercher une commande…", "Buscar comandos…", "Pesquisar comandos…",
      "Поиск команд…"}},
    {"command.empty",
     {"No commands found", "未找到命令", "找不到指令", "コマンドが見つかりません",
      "명령을 찾을 수 없습니다", "Keine Befehle gefunden", "Aucune commande trouvée",
      "No se encontraron comandos", "Nenhum comando encontrado", "Команды не найдены"}},
    {"command.navigate",
     {"Navigate", "导航", "導覽", "移動", "이동", "Navigieren", "Naviguer", "Navegar", "Navegar",
      "Перемещение"}},
    {"command.run",
     {"Run", "运行", "執行", "実行", "실행", "Ausführen", "Exécuter", "Ejecutar", "Executar",
      "Выполнить"}},
    {"command.count.one",
     {"{count} command", "{count} 个命令", "{count} 個指令", "{count} 件のコマンド",
      "명령 {count}개", "{count} Befehl", "{count} commande", "{count} comando", "{count} comando",
      "{count} команда"}},
    {"command.count.few",
     {"{count} commands", "{count} 个命令", "{count} 個指令", "{count} 件のコマンド",
      "명령 {count}개", "{count} Befehle", "{count} commandes", "{count} comandos",
      "{count} comandos", "{count} команды"}},
    {"command.count.many",
     {"{count} commands", "{count} 个命令", "{count} 個指令", "{count} 件のコマンド",
      "명령 {count}개", "{count} Befehle", "{count} commandes", "{count} comandos",
      "{count} comandos", "{count} команд"}},
    {"command.count.other",
     {"{count} commands", "{count} 个命令", "{count} 個指令", "{count} 件のコマンド",
      "명령 {count}개", "{count} Befehle", "{count} commandes", "{count} comandos",
      "{count} comandos", "{count} команды"}},
    {"keyboard.escape", {"Esc", "Esc", "Esc", "Esc", "Esc", "Esc", "Échap", "Esc", "Esc", "Esc"}},
    {"zoom.in",
     {"Zoom in", "放大", "放大", "拡大", "확대", "Vergrößern", "Zoom avant", "Acercar", "Ampliar",
      "Увеличить"}},
    {"zoom.out",
     {"Zoom out", "缩小", "縮小", "縮小", "축소", "Verkleinern", "Zoom arrière", "Alejar",
      "Reduzir", "Уменьшить"}},
    {"keyboard.space",
     {"Space", "空格", "空白鍵", "スペース", "스페이스", "Leertaste", "Espace", "Espacio", "Espaço",
      "Пробел"}},
    {"keyboard.enter",
     {"Enter", "回车", "Enter", "Enter", "Enter", "Eingabe", "Entrée", "Intro", "Enter", "Ввод"}},
    {"table.row",
     {"Row {number}", "第 {number} 行", "第 {number} 列", "{number} 行目", "{number}행",
      "Zeile {number}", "Ligne {number}", "Fila {number}", "Linha {number}", "Строка {number}"}},
    {"sparkline.label",
     {"Trend", "趋势", "趨勢", "推移", "추이", "Verlauf", "Tendance", "Tendencia", "Tendência",
      "Динамика"}},
    {"sparkline.summary",
     {"Latest: {latest}  (min {min} · max {max})", "最新：{latest}（最小 {min} · 最大 {max}）",
      "最新：{latest}（最小 {min} · 最大 {max}）", "最新: {latest}  (最小 {min} · 最大 {max})",
      "최근: {latest}  (최소 {min} · 최대 {max})", "Aktuell: {latest}  (min. {min} · max. {max})",
      "Dernier : {latest}  (min. {min} · max. {max})",
      "Último: {latest}  (mín. {min} · máx. {max})", "Último: {latest}  (mín. {min} · máx. {max})",
      "Последнее: {latest}  (мин. {min} · макс. {max})"}},
    {"settings.title",
     {"Settings", "设置", "設定", "設定", "설정", "Einstellungen", "Réglages", "Ajustes",
      "Configurações", "Настройки"}},
    {"settings.open",
     {"Open settings", "打开设置", "開啟設定", "設定を開く", "설정 열기", "Einstellungen öffnen",
      "Ouvrir les réglages", "Abrir ajustes", "Abrir configurações", "Открыть настройки"}},
    {"appearance.label",
     {"Appearance", "外观", "外觀", "外観", "모양", "Darstellung", "Apparence", "Apariencia",
      "Aparência", "Оформление"}},
    {"appearance.system_hint",
     {"System follows your desktop appearance.", "“跟随系统”会使用桌面的外观设置。",
      "「跟隨系統」會使用桌面的外觀設定。", "「システム」はデスクトップの外観に合わせます。",
      "‘시스템’은 데스크톱 모양 설정을 따릅니다.", "„System“ folgt der Darstellung Ihres Desktops.",
      "« Système » suit l’apparence de votre bureau.",
      "«Sistema» sigue la apariencia de tu escritorio.",
      "“Sistema” acompanha a aparência da sua área de trabalho.",
      "«Системная» следует оформлению рабочего стола."}},
    {"menu.file",
     {"File", "文件", "檔案", "ファイル", "파일", "Datei", "Fichier", "Archivo", "Arquivo",
      "Файл"}},
    {"menu.edit",
     {"Edit", "编辑", "編輯", "編集", "편집", "Bearbeiten", "Édition", "Edición", "Editar",
      "Правка"}},
    {"menu.help",
     {"Help", "帮助", "說明", "ヘルプ", "도움말", "Hilfe", "Aide", "Ayuda", "Ajuda", "Справка"}},
    {"menu.play",
     {"Play", "播放", "播放", "再生", "재생", "Wiedergabe", "Lecture", "Reproducción", "Reprodução",
      "Воспроизведение"}},
    {"action.open",
     {"Open", "打开", "開啟", "開く", "열기", "Öffnen", "Ouvrir", "Abrir", "Abrir", "Открыть"}},
    {"action.quit",
     {"Quit", "退出", "結束", "終了", "종료", "Beenden", "Quitter", "Salir", "Sair", "Выйти"}},
    {"settings.remembered",
     {"{product} opens this way next time.", "下次启动时 {product} 将保持此设置。",
      "下次啟動時 {product} 將保持此設定。", "次回から {product} はこの設定で開きます。",
      "다음부터 {product}이(가) 이 설정으로 열립니다.", "{product} öffnet beim nächsten Mal so.",
      "{product} s’ouvrira ainsi la prochaine fois.", "{product} se abrirá así la próxima vez.",
      "O {product} abrirá assim na próxima vez.", "В следующий раз {product} откроется так же."}},
    {"settings.save_failed",
     {"This machine would not keep the choice, so {product} opens the way it did before.",
      "此设备未能保存该选择，{product} 下次将按之前的设置打开。",
      "此裝置未能儲存該選擇，{product} 下次將依先前的設定開啟。",
      "この設定を保存できなかったため、{product} は前回と同じ設定で開きます。",
      "이 기기에 선택을 저장하지 못해 {product}은(는) 이전 설정으로 열립니다.",
      "Die Auswahl konnte auf diesem Rechner nicht gespeichert werden, daher öffnet {product} wie "
      "bisher.",
      "Ce choix n’a pas pu être enregistré sur cette machine : {product} s’ouvrira comme avant.",
      "Este equipo no pudo guardar la elección, así que {product} se abrirá como antes.",
      "Não foi possível guardar a escolha nesta máquina, então o {product} abrirá como antes.",
      "Не удалось сохранить выбор на этом компьютере, поэтому {product} откроется как раньше."}},
    {"settings.preferences",
     {"Preferences", "偏好设置", "偏好設定", "環境設定", "환경설정", "Einstellungen", "Préférences",
      "Preferencias", "Preferências", "Параметры"}},
    {"action.choose_file",
     {"Choose file…", "选择文件…", "選擇檔案…", "ファイルを選択…", "파일 선택…", "Datei auswählen…",
      "Choisir un fichier…", "Elegir archivo…", "Escolher arquivo…", "Выбрать файл…"}},
    {"action.start_empty",
     {"Start empty", "从空白开始", "從空白開始", "空の状態で始める", "빈 상태로 시작",
      "Leer beginnen", "Commencer à vide", "Empezar en blanco", "Começar vazio", "Начать с нуля"}},
    {"action.undo",
     {"Undo", "撤销", "復原", "元に戻す", "실행 취소", "Rückgängig", "Annuler", "Deshacer",
      "Desfazer", "Отменить"}},
    {"action.redo",
     {"Redo", "重做", "重做", "やり直す", "다시 실행", "Wiederholen", "Rétablir", "Rehacer",
      "Refazer", "Повторить"}},
    {"action.cut",
     {"Cut", "剪切", "剪下", "切り取り", "잘라내기", "Ausschneiden", "Couper", "Cortar", "Recortar",
      "Вырезать"}},
    {"action.duplicate",
     {"Duplicate", "创建副本", "製作副本", "複製", "복제", "Duplizieren", "Dupliquer", "Duplicar",
      "Duplicar", "Дублировать"}},
    {"about.title",
     {"About {product}", "关于 {product}", "關於 {product}", "{product} について", "{product} 정보",
      "Über {product}", "À propos de {product}", "Acerca de {product}", "Sobre o {product}",
      "О программе {product}"}},
    {"about.version",
     {"Version {version}", "版本 {version}", "版本 {version}", "バージョン {version}",
      "버전 {version}", "Version {version}", "Version {version}", "Versión {version}",
      "Versão {version}", "Версия {version}"}},
    {"about.notices",
     {"Third-party notices", "第三方声明", "第三方聲明", "サードパーティのライセンス表記",
      "타사 고지", "Hinweise zu Drittanbietern", "Mentions de tiers", "Avisos de terceros",
      "Avisos de terceiros", "Уведомления о сторонних компонентах"}},
    {"edit.keep",
     {"Keep editing", "继续编辑", "繼續編輯", "編集を続ける", "계속 편집", "Weiter bearbeiten",
      "Continuer l’édition", "Seguir editando", "Continuar editando", "Продолжить редактирование"}},
    {"edit.save_continue",
     {"Save and continue", "保存并继续", "儲存並繼續", "保存して続行", "저장 후 계속",
      "Speichern und fortfahren", "Enregistrer et continuer", "Guardar y continuar",
      "Salvar e continuar", "Сохранить и продолжить"}},
    {"edit.discard",
     {"Discard changes", "放弃更改", "捨棄變更", "変更を破棄", "변경 사항 버리기",
      "Änderungen verwerfen", "Abandonner les modifications", "Descartar cambios",
      "Descartar alterações", "Отменить изменения"}},
    {"edit.finishing",
     {"Finishing the save…", "正在完成保存…", "正在完成儲存…", "保存を完了しています…",
      "저장을 마무리하는 중…", "Speichern wird abgeschlossen…", "Finalisation de l’enregistrement…",
      "Terminando de guardar…", "Concluindo o salvamento…", "Завершение сохранения…"}},
    {"edit.wait_save",
     {"Wait for the save to finish, or return to the editor.", "请等待保存完成，或返回编辑器。",
      "請等待儲存完成，或返回編輯器。", "保存が終わるまで待つか、エディターに戻ってください。",
      "저장이 끝날 때까지 기다리거나 편집기로 돌아가세요.",
      "Warten Sie, bis das Speichern abgeschlossen ist, oder kehren Sie zum Editor zurück.",
      "Attendez la fin de l’enregistrement ou revenez à l’éditeur.",
      "Espera a que termine el guardado o vuelve al editor.",
      "Aguarde o salvamento terminar ou volte ao editor.",
      "Дождитесь окончания сохранения или вернитесь в редактор."}},
    {"file.all",
     {"All files", "所有文件", "所有檔案", "すべてのファイル", "모든 파일", "Alle Dateien",
      "Tous les fichiers", "Todos los archivos", "Todos os arquivos", "Все файлы"}},
};

// Taken from the rows themselves, so the tables below grow and shrink with them and `make_table`
// stops at the last row.
constexpr std::size_t kKitKeyCount = std::size(kKitRows);
// Adding or removing a row stops the build until this number is changed with it, which catches a
// row lost or added by accident. It counts rows only: a repeated key or a text left empty passes.
static_assert(kKitKeyCount == 84, "the kit catalogue has 84 keys");

// [SECTION] Per-language tables, built from the rows at compile time

using KitTable = std::array<CatalogEntry, kKitKeyCount>;

// Cuts one language's column out of the rows. Entry i of the result comes from row i whichever
// language is asked for, so one position holds the same key in all ten tables. For `language` 5
// and row 0 the entry is {"window.close", "Schließen"}. `language` must be below `kLanguageCount`,
// as it indexes the texts unchecked.
constexpr KitTable make_table(std::size_t language) {
    KitTable table{};
    for (std::size_t i = 0; i < kKitKeyCount; ++i) {
        // The value is set even for an empty text, so for the kit's own tables the `value_or(key)`
        // in `catalog_lookup` yields the text and not the key. Only the views are copied; the
        // characters stay in the string literals.
        table[i] = CatalogEntry{kKitRows[i].key, kKitRows[i].text[language]};
    }
    return table;
}

// Runs `make_table` once per column, so the index into the result is again the numeric value of
// `Language`, with English at 0.
constexpr std::array<KitTable, kLanguageCount> make_tables() {
    std::array<KitTable, kLanguageCount> tables{};
    for (std::size_t language = 0; language < kLanguageCount; ++language) {
        tables[language] = make_table(language);
    }
    return tables;
}

// The one stored copy of the ten tables. The spans in `kKitDirectory` and those returned by
// `kit_catalog_table` point into it, so it has to keep static storage. It stands before the
// directory because the directory takes the addresses of its elements.
const std::array<KitTable, kLanguageCount> kKitTables = make_tables();

// The language beside each table is written by hand and has to match the column the table was
// built from: a swapped pair would compile and show one language's texts for another. English,
// index 0, is left out, so a table's place here is its index less one: German is table 5 at place
// 4. If a language were added without a line here, the last element would be an empty table marked
// `None`, and that language's lookups would give English.
const std::array<CatalogTable, kLanguageCount - 1> kKitDirectory = {{
    {kKitTables[1], Language::ZhCn},
    {kKitTables[2], Language::ZhHant},
    {kKitTables[3], Language::Ja},
    {kKitTables[4], Language::Ko},
    {kKitTables[5], Language::De},
    {kKitTables[6], Language::Fr},
    {kKitTables[7], Language::Es},
    {kKitTables[8], Language::Pt},
    {kKitTables[9], Language::Ru},
}};

// [SECTION] Lookups

// The length is compared before the bytes: most keys differ in length, and the scan runs many
// times per frame.
const CatalogEntry* find_entry(std::span<const CatalogEntry> entries, std::string_view key) {
    // Walks from the front and stops at the first match, so the earlier of two equal keys wins. An
    // empty span ends the loop at once and reads as a plain miss. A miss costs a walk through the
    // whole table.
    for (const CatalogEntry& entry : entries) {
        if (entry.key.size() == key.size() && entry.key == key) {
            // Points into the caller's table, not at a copy, so it is valid only while that table
            // lives. The kit's tables are static; for `Catalog`, whoever supplies the spans has to
            // keep their entries alive.
            return &entry;
        }
    }
    return nullptr;
}

}  // namespace

std::span<const CatalogEntry> kit_catalog_table(Language language) {
    // The cast relies on `Language` numbering its ten languages from 0 in the column order of the
    // rows. Reordering the enumeration without the columns would mix up the languages with no
    // error from the compiler.
    const auto index = static_cast<std::size_t>(language);
    // `None`, like any other value without a column, is caught here before the index is used. The
    // empty span lets a caller loop over the result without a check of its own.
    if (index >= kLanguageCount) {
        return {};
    }
    // The array converts to a span over static storage, so a caller may keep the result for as
    // long as the program runs.
    return kKitTables[index];
}

// A caller that needs all ten languages has to add `kit_catalog_table(Language::En)` itself, since
// English is not in this list.
std::span<const CatalogTable> kit_catalog_directory() {
    return kKitDirectory;
}

// On a miss the returned view is `key` itself, with the same data pointer, while a hit points at a
// text in static storage; `catalog_lookup_plural` depends on that difference. "action.save" in
// German gives "Speichern", and an unknown key comes back unchanged. For `En` and `None` no table
// in the loop matches, so the search goes straight to English.
std::string_view catalog_lookup(Language language, std::string_view key) {
    // English has no table in the directory: its table is the fallback.
    for (const CatalogTable& table : kKitDirectory) {
        // An empty table is passed over as if it belonged to another language, so it does not end
        // the loop the way a searched table does.
        if (table.language != language || table.entries.empty()) {
            continue;
        }
        if (const CatalogEntry* entry = find_entry(table.entries, key)) {
            return entry->value.value_or(key);
        }
        // The language's table was searched and lacks the key. Each language stands in the
        // directory once, so further rounds could find nothing; leaving the loop moves on to
        // English.
        break;
    }
    if (const CatalogEntry* entry = find_entry(kKitTables[0], key)) {
        return entry->value.value_or(key);
    }
    // This is the caller's own view, so it lives only as long as the characters behind `key`.
    return key;
}

// Composes a full key in a local buffer, looks it up and tells a hit from a miss by where the
// result points. For "command.count" in Russian with a count of 3 it composes "command.count.few"
// and returns "{count} команды".
std::string_view catalog_lookup_plural(Language language, std::string_view base,
                                       std::uint64_t count) {
    // Keys are short; a fixed buffer keeps the lookup free of allocation.
    std::array<char, 96> buffer{};
    // Writes the base, a dot and the suffix into `buffer` and returns a view of it. Each call
    // overwrites the key before it, so `specific` must not be read once `other` has been composed.
    const auto compose = [&](std::string_view suffix) -> std::string_view {
        // A key that does not fit gives an empty view instead of a write past the end. With the
        // five letters of "other" the base may be up to 96 - 1 - 5 = 90 bytes long. An empty key
        // matches no row, so a base too long for both keys comes back as it is.
        if (base.size() + 1 + suffix.size() > buffer.size()) {
            return {};
        }
        std::copy(base.begin(), base.end(), buffer.begin());
        buffer[base.size()] = '.';
        std::copy(suffix.begin(), suffix.end(), buffer.begin() + base.size() + 1);
        // The view carries its own length and nothing relies on a terminating zero:
        // "command.count" has 13 bytes, so with "few" the view is 13 + 1 + 3 = 17 long.
        return {buffer.data(), base.size() + 1 + suffix.size()};
    };
    // All ten kit tables hold the same keys, so an ending the language lacks is missing in English
    // too. That is why the English step inside `catalog_lookup` can't get in ahead of the
    // language's own ".other" text.
    const std::string_view specific = compose(plural_suffix(plural_category(language, count)));
    const std::string_view found = catalog_lookup(language, specific);
    // The pointers are compared, not the characters: on a miss `catalog_lookup` hands back the
    // view it was given, which lies in `buffer`. Returning that view would leave the caller with a
    // pointer into a stack frame that is gone.
    if (!specific.empty() && found.data() != specific.data()) {
        return found;  // a table held the key (the returned text is static, not the buffer)
    }
    // When the category was already `Other`, this looks the same key up a second time and misses
    // again, which changes nothing.
    const std::string_view other = compose("other");
    const std::string_view text = catalog_lookup(language, other);
    // The same pointer test as above. On a miss `base` is returned and not the composed key,
    // because `base` belongs to the caller and outlives this call. If the key did not fit, both
    // views have a null pointer, compare equal and lead to `base` as well.
    return text.data() != other.data() ? text : base;
}

// Does for the application what `catalog_lookup` does for the kit, with the English text in the
// role of the key. One rule differs: an entry without a value counts as not found, so the search
// goes on to the fallback table, where `catalog_lookup` would stop and return the key.
std::string_view Catalog::translate(std::string_view english) const {
    // With English current the translation tables are not looked at, even if one of them is marked
    // English.
    if (current != Language::En) {
        for (const CatalogTable& table : translations) {
            if (table.language != current) {
                continue;
            }
            const CatalogEntry* entry = find_entry(table.entries, english);
            // Both halves are needed: the pointer may be null, and the value may be absent. A
            // value that is present but empty still counts and is returned as an empty text.
            if (entry != nullptr && entry->value) {
                return *entry->value;
            }
            break;  // only the first table of the language counts
        }
    }
    // An empty `fallback` span gives null here, so a catalogue without one passes the English text
    // through.
    const CatalogEntry* entry = find_entry(fallback, english);
    if (entry != nullptr && entry->value) {
        return *entry->value;
    }
    // This is the caller's own view, so the result lives no longer than the text passed in.
    return english;
}

}  // namespace dizirev::kit
