<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja" sourcelanguage="en">
<context>
    <name>varnatel::ActivationChannel</name>
    <message>
        <source>a second start cannot reach this one: %1: %2</source>
        <translation>後から起動した Varnatel がこのウィンドウに接続できません: %1: %2</translation>
    </message>
</context>
<context>
    <name>varnatel::BackgroundStart</name>
    <message>
        <source>Varnatel was started but did not answer within %L1 seconds.</source>
        <translation>Varnatel を起動しましたが、%L1 秒以内に応答がありませんでした。</translation>
    </message>
    <message>
        <source>Varnatel ended before it could carry out the command.</source>
        <translation>Varnatel はコマンドを実行する前に終了しました。</translation>
    </message>
</context>
<context>
    <name>varnatel::BrowserLaunch</name>
    <message>
        <source>%1 ended with status %2</source>
        <translation>%1 が終了コード %2 で終了しました</translation>
    </message>
    <message>
        <source>%1 was ended by signal %2 (%3)</source>
        <translation>%1 がシグナル %2 (%3) で終了しました</translation>
    </message>
    <message>
        <source>%1 was not found</source>
        <translation>%1 が見つかりません</translation>
    </message>
    <message>
        <source>%1 could not be started (%2)</source>
        <translation>%1 を起動できません (%2)</translation>
    </message>
    <message>
        <source>%1 ended with status %2, saying “%3”</source>
        <translation>%1 が「%3」と出力し、終了コード %2 で終了しました</translation>
    </message>
    <message>
        <source>%1 was ended by signal %2 (%3), saying “%4”</source>
        <translation>%1 が「%4」と出力し、シグナル %2 (%3) で終了しました</translation>
    </message>
</context>
<context>
    <name>varnatel::ChannelClient</name>
    <message>
        <source>The address is too long to hand over (at most %1 bytes).</source>
        <translation>アドレスが長すぎて渡せません（最大 %1 バイト）。</translation>
    </message>
    <message>
        <source>Varnatel is running but did not answer within %1 seconds.</source>
        <translation>Varnatel は起動していますが、%1 秒以内に応答がありませんでした。</translation>
    </message>
</context>
<context>
    <name>varnatel::ChannelRequest</name>
    <message>
        <source>Another version of Varnatel is running and cannot read this request; close it, then try again.</source>
        <translation>別のバージョンの Varnatel が起動していて、この依頼を読み取れません。それを閉じてから、もう一度実行してください。</translation>
    </message>
</context>
<context>
    <name>varnatel::CommandLine</name>
    <message>
        <source>&apos;%1&apos; is not an address; did you mean &apos;--%2&apos;?</source>
        <translation>「%1」はアドレスではありません。「--%2」のことですか？</translation>
    </message>
    <message>
        <source>an address cannot hold a line break; give one address</source>
        <translation>アドレスに改行は含められません。アドレスは一つだけ指定してください</translation>
    </message>
    <message>
        <source>unknown option &apos;%1&apos;</source>
        <translation>不明なオプション「%1」</translation>
    </message>
    <message>
        <source>only one address can be given</source>
        <translation>指定できるアドレスは一つだけです</translation>
    </message>
    <message>
        <source>Try &apos;varnatel --help&apos; for more information.</source>
        <translation>詳しくは「varnatel --help」を実行してください。</translation>
    </message>
    <message>
        <source>only one of --next, --back, --renew, --take and an address can be given</source>
        <translation>--next、--back、--renew、--take、アドレスのうち指定できるのは一つだけです</translation>
    </message>
    <message>
        <source>invalid step &apos;%1&apos; for &apos;%2&apos;; give a whole number from 1 to %3</source>
        <translation>「%2」の値「%1」は使えません。1 から %3 までの整数を指定してください</translation>
    </message>
    <message>
        <source>Usage: varnatel [--next[=N] | --back[=N] | --renew | --take | ADDRESS]
  --next[=N]     open the next address, as the NEXT button does
  --back[=N]     open the previous address, as the BACK button does
                 (=N: by N, 1 to 2147483647, instead of the window&apos;s step size)
  --renew        open the address in the box again, as the RENEW button does
  --take         put the web browser&apos;s address into the box (needs the browser link)
  ADDRESS        put ADDRESS into the box and bring the window forward
  -h, --help     show this text
  -v, --version  show the version
</source>
        <translation>使い方: varnatel [--next[=N] | --back[=N] | --renew | --take | ADDRESS]
  --next[=N]     次のアドレスを開く（NEXT ボタンと同じ）
  --back[=N]     前のアドレスを開く（BACK ボタンと同じ）
                 （=N を付けると、ウィンドウの増減の幅ではなく N ずつ。N は 1 ～ 2147483647）
  --renew        アドレス欄のアドレスを開き直す（RENEW ボタンと同じ）
  --take         ウェブブラウザーのアドレスをアドレス欄に取り込む（ブラウザーリンクが必要）
  ADDRESS        ADDRESS をアドレス欄に入れ、ウィンドウを前面に出す（開きはしない）
  -h, --help     このヘルプを表示する
  -v, --version  バージョンを表示する
</translation>
    </message>
</context>
<context>
    <name>varnatel::DesktopNotifications</name>
    <message>
        <source>Show Varnatel</source>
        <translation>Varnatel を表示</translation>
    </message>
</context>
<context>
    <name>varnatel::MessageRow</name>
    <message>
        <source>Close message</source>
        <translation>メッセージを閉じる</translation>
    </message>
    <message>
        <source>Close message (Esc)</source>
        <translation>メッセージを閉じる (Esc)</translation>
    </message>
</context>
<context>
    <name>varnatel::PageSearch</name>
    <message>
        <source>The search took longer than 10 seconds.</source>
        <translation>検索に 10 秒以上かかりました。</translation>
    </message>
    <message>
        <source>The server did not answer within 2 seconds.</source>
        <translation>サーバーが 2 秒以内に応答しませんでした。</translation>
    </message>
    <message>
        <source>The server redirected more than 5 times.</source>
        <translation>サーバーのリダイレクトが 5 回を超えました。</translation>
    </message>
    <message>
        <source>The server&apos;s name was not found.</source>
        <translation>サーバーの名前が見つかりませんでした。</translation>
    </message>
    <message>
        <source>The server could not be reached.</source>
        <translation>サーバーに接続できませんでした。</translation>
    </message>
    <message>
        <source>The server&apos;s certificate is not trusted.</source>
        <translation>サーバーの証明書は信頼されていません。</translation>
    </message>
    <message>
        <source>The page could not be checked: %1</source>
        <translation>ページを確認できませんでした: %1</translation>
    </message>
    <message>
        <source>Pages cannot be checked: %1</source>
        <translation>ページを確認できません: %1</translation>
    </message>
</context>
<context>
    <name>varnatel::ProfileSettings</name>
    <message>
        <source>%1: %2; writing the settings without it</source>
        <translation>%1: %2。ロックせずに設定を書き込みます</translation>
    </message>
    <message>
        <source>held by another process for too long</source>
        <translation>別のプロセスが長時間ロックしています</translation>
    </message>
    <message>
        <source>no regular file that can be locked</source>
        <translation>ロックできる通常のファイルではありません</translation>
    </message>
</context>
<context>
    <name>varnatel::ProgramTranslations</name>
    <message>
        <source>Qt&apos;s own translation %1 is missing from %2, so the edit menu stays English.</source>
        <translation>Qt の翻訳 %1 が %2 にないため、編集メニューは英語のままです。</translation>
    </message>
</context>
<context>
    <name>varnatel::RemoteCommands</name>
    <message>
        <source>Varnatel could not start; see its message.</source>
        <translation>Varnatel は起動できませんでした。メッセージを確認してください。</translation>
    </message>
    <message>
        <source>Varnatel is closing.</source>
        <translation>Varnatel は終了中です。</translation>
    </message>
    <message>
        <source>Varnatel is still starting; try again once its window shows.</source>
        <translation>Varnatel は起動中です。ウィンドウが表示されてからもう一度実行してください。</translation>
    </message>
    <message>
        <source>No web browser with Varnatel&apos;s browser link answered, or its tab shows no web page.</source>
        <translation>Varnatel のブラウザーリンクを持つウェブブラウザーが応答しなかったか、そのタブにウェブページが表示されていません。</translation>
    </message>
</context>
<context>
    <name>varnatel::RuntimeFolder</name>
    <message>
        <source>%1 is a link</source>
        <translation>%1 はリンクのため</translation>
    </message>
    <message>
        <source>%1 is not a folder</source>
        <translation>%1 はフォルダーではないため</translation>
    </message>
    <message>
        <source>%1 belongs to another user</source>
        <translation>%1 は別のユーザーのものであるため</translation>
    </message>
    <message>
        <source>%1 is open to other users</source>
        <translation>%1 は他のユーザーもアクセスできるため</translation>
    </message>
    <message>
        <source>%1 is not an absolute path</source>
        <translation>%1 は絶対パスではないため</translation>
    </message>
    <message>
        <source>%1 cannot be made or used: %2</source>
        <translation>%1 を作成も使用もできないため（%2）</translation>
    </message>
    <message>
        <source>using %1 instead</source>
        <translation>代わりに %1 を使います</translation>
    </message>
    <message>
        <source>cannot make %1: %2</source>
        <translation>%1 を作成できません: %2</translation>
    </message>
    <message>
        <source>%1 cannot be opened: %2</source>
        <translation>%1 を開けません: %2</translation>
    </message>
    <message>
        <source>%1 cannot be closed to other users: %2</source>
        <translation>%1 を自分専用のアクセス権に変更できません: %2</translation>
    </message>
    <message>
        <source>%1 is not a regular file</source>
        <translation>%1 は通常のファイルではありません</translation>
    </message>
    <message>
        <source>cannot open %1: %2</source>
        <translation>%1 を開けません: %2</translation>
    </message>
    <message>
        <source>%1 is not a regular file of this user&apos;s</source>
        <translation>%1 はこのユーザーの通常のファイルではありません</translation>
    </message>
    <message>
        <source>cannot lock %1: %2</source>
        <translation>%1 をロックできません: %2</translation>
    </message>
    <message>
        <source>; </source>
        <comment>between two notes</comment>
        <translation>、</translation>
    </message>
</context>
<context>
    <name>varnatel::SessionBusCheck</name>
    <message>
        <source>the session bus (%1) did not answer within a second; Varnatel runs without desktop notifications and screen readers</source>
        <translation>セッションバス（%1）が 1 秒以内に応答しませんでした。Varnatel はデスクトップ通知とスクリーンリーダーなしで動作します</translation>
    </message>
</context>
<context>
    <name>varnatel::SingleInstance</name>
    <message>
        <source>%1; starting without the single-instance check</source>
        <translation>%1。多重起動の確認を行わずに起動します</translation>
    </message>
</context>
<context>
    <name>varnatel::SkippingStep</name>
    <message>
        <source>Looking for the next page: %1</source>
        <translation>次のページ %1 を確認しています。</translation>
    </message>
    <message>
        <source>The next %1 pages are missing: %2 to %3. The box holds the last of them; NEXT goes on from there.</source>
        <translation>次の %1 ページ（%2 ～ %3）は見つかりませんでした。アドレス欄には最後のページが入っています。「次へ」でその続きから探します。</translation>
    </message>
    <message>
        <source>Stopped looking for the next page.</source>
        <translation>次のページの確認を中止しました。</translation>
    </message>
    <message>
        <source>Looking for the previous page: %1</source>
        <translation>前のページ %1 を確認しています。</translation>
    </message>
    <message>
        <source>The previous %1 pages are missing: %2 to %3. The box holds the last of them; BACK goes on from there.</source>
        <translation>前の %1 ページ（%2 ～ %3）は見つかりませんでした。アドレス欄には最後のページが入っています。「前へ」でその続きから探します。</translation>
    </message>
    <message>
        <source>Stopped looking for the previous page.</source>
        <translation>前のページの確認を中止しました。</translation>
    </message>
    <message>
        <source>Skipped a missing page: %1</source>
        <translation>見つからないページ %1 を飛ばしました。</translation>
    </message>
    <message>
        <source>Skipped %1 missing pages: %2 to %3</source>
        <translation>見つからない %1 ページ（%2 ～ %3）を飛ばしました。</translation>
    </message>
    <message>
        <source>Opened %1 unchecked. %2</source>
        <translation>%1 は確認できなかったため、そのまま開きました。%2</translation>
    </message>
    <message>
        <source>Skipped a missing page: %1; opened %2 unchecked. %3</source>
        <translation>見つからないページ %1 を飛ばしました。%2 は確認できなかったため、そのまま開きました。%3</translation>
    </message>
    <message>
        <source>Skipped %1 missing pages: %2 to %3; opened %4 unchecked. %5</source>
        <translation>見つからない %1 ページ（%2 ～ %3）を飛ばしました。%4 は確認できなかったため、そのまま開きました。%5</translation>
    </message>
</context>
<context>
    <name>varnatel::StepPreview</name>
    <message>
        <source>no number</source>
        <translation>番号なし</translation>
    </message>
</context>
<context>
    <name>varnatel::StepSettings</name>
    <message>
        <source>Step by %L1</source>
        <translation>番号を %L1 ずつ増減</translation>
    </message>
    <message>
        <source>Skip missing pages</source>
        <translation>見つからないページを飛ばす</translation>
    </message>
    <message>
        <source>Step size</source>
        <translation>増減の幅</translation>
    </message>
    <message>
        <source>BACK and NEXT step the number by (1 to %L1):</source>
        <translation>「前へ」と「次へ」で番号を増減する幅（1 ～ %L1）：</translation>
    </message>
    <message>
        <source>Step by another number…</source>
        <translation>番号を別の数ずつ増減…</translation>
    </message>
    <message>
        <source>Step by %L1…</source>
        <translation>番号を %L1 ずつ増減…</translation>
    </message>
</context>
<context>
    <name>varnatel::TovraneApplication</name>
    <message>
        <source>Only http and https addresses can be opened.</source>
        <translation>開けるのは http と https のアドレスだけです。</translation>
    </message>
    <message>
        <source>The browser could not be started: %1. Is a default web browser set?</source>
        <translation>ブラウザーを起動できませんでした（%1）。既定のウェブブラウザーが設定されているか確認してください。</translation>
    </message>
    <message>
        <source>This address is not valid.</source>
        <translation>このアドレスは正しくありません。</translation>
    </message>
    <message>
        <source>This address is too long to open: %L1 bytes, and at most %L2 can be handed to the browser.</source>
        <translation>このアドレスは長すぎて開けません: %L1 バイトですが、ブラウザーに渡せるのは %L2 バイトまでです。</translation>
    </message>
</context>
<context>
    <name>varnatel::frmLogo</name>
    <message>
        <source>Program icon</source>
        <translation>プログラムのアイコン</translation>
    </message>
</context>
<context>
    <name>varnatel::frmMain</name>
    <message>
        <source>Back</source>
        <translation>戻る</translation>
    </message>
    <message>
        <source>Renew</source>
        <translation>開き直す</translation>
    </message>
    <message>
        <source>Next</source>
        <translation>次へ</translation>
    </message>
    <message>
        <source>%1 (%2)</source>
        <comment>button name (key)</comment>
        <translation>%1 (%2)</translation>
    </message>
    <message>
        <source>The settings cannot be saved: %1 is not writable.</source>
        <translation>設定を保存できません: %1 に書き込めません。</translation>
    </message>
    <message>
        <source>The settings cannot be saved to %1: %2 is not writable.</source>
        <translation>設定を %1 に保存できません: %2 に書き込めません。</translation>
    </message>
    <message>
        <source>The settings could not be read from %1.</source>
        <translation>%1 から設定を読み込めませんでした。</translation>
    </message>
    <message>
        <source>the settings could not be saved to %1</source>
        <translation>設定を %1 に保存できませんでした</translation>
    </message>
    <message>
        <source>The address box is empty.</source>
        <translation>アドレス欄が空です。</translation>
    </message>
    <message>
        <source>This address has no number to choose.</source>
        <translation>このアドレスには選べる番号がありません。</translation>
    </message>
    <message>
        <source>This address has no number.</source>
        <translation>このアドレスには番号がありません。</translation>
    </message>
    <message>
        <source>BACK and NEXT step the number just before the file name&apos;s extension (img007.jpg); this address has none. Select the number to step, or choose one with Alt+Up.</source>
        <translation>BACK と NEXT は、ファイル名の拡張子の直前にある番号（img007.jpg の 007）を 1 ずつ増減します。このアドレスには、ファイル名の拡張子の直前に番号がありません。増減する番号を選択するか、Alt+↑ で選んでください。</translation>
    </message>
</context>
<context>
    <name>varnatel::link::HostManifests</name>
    <message>
        <source>Written: %1</source>
        <translation>書き込みました: %1</translation>
    </message>
    <message>
        <source>Not written: %1: %2</source>
        <translation>書き込めませんでした: %1: %2</translation>
    </message>
    <message>
        <source>Removed: %1</source>
        <translation>削除しました: %1</translation>
    </message>
    <message>
        <source>Not removed: %1: %2</source>
        <translation>削除できませんでした: %1: %2</translation>
    </message>
</context>
</TS>
