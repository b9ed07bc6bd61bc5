<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="ja" sourcelanguage="en">
<context>
    <name>varnatel::ActivationChannel</name>
    <message>
        <source>a second start cannot reach this one: %1: %2</source>
        <translation>2回目の起動からこのウィンドウを呼び出せません: %1: %2</translation>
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
    <name>varnatel::CommandLine</name>
    <message>
        <source>Only one address can be given.</source>
        <translation>指定できるアドレスは一つだけです。</translation>
    </message>
    <message>
        <source>Only one of --next, --back, --renew, --take and an address can be given.</source>
        <translation>--next、--back、--renew、--take、アドレスのうち指定できるのは一つだけです。</translation>
    </message>
    <message>
        <source>Usage: varnatel [--next | --back | --renew | --take | ADDRESS]
  --next         open the next address, as the NEXT button does
  --back         open the previous address, as the BACK button does
  --renew        open the address in the box again, as the RENEW button does
  --take         put the web browser&apos;s address into the box (needs the browser link)
  ADDRESS        put ADDRESS into the box and bring the window forward
  -h, --help     show this text
  -v, --version  show the version
</source>
        <translation>使い方: varnatel [--next | --back | --renew | --take | ADDRESS]
  --next         次のアドレスを開く（NEXT ボタンと同じ）
  --back         前のアドレスを開く（BACK ボタンと同じ）
  --renew        ボックスのアドレスをもう一度開く（RENEW ボタンと同じ）
  --take         ウェブブラウザーのアドレスをボックスに取り込む（ブラウザーリンクが必要）
  ADDRESS        ADDRESS をボックスに入れ、ウィンドウを前面に出す
  -h, --help     この説明を表示する
  -v, --version  バージョンを表示する
</translation>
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
        <translation>別のプロセスが長く保持しています</translation>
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
        <source>Varnatel is showing its version window; try again once it has closed.</source>
        <translation>Varnatel はバージョン画面を表示中です。閉じてからもう一度実行してください。</translation>
    </message>
    <message>
        <source>Varnatel is closing.</source>
        <translation>Varnatel は終了中です。</translation>
    </message>
    <message>
        <source>Varnatel is still starting; try again once its window shows.</source>
        <translation>Varnatel は起動中です。ウィンドウが表示されてからもう一度実行してください。</translation>
    </message>
</context>
<context>
    <name>varnatel::RuntimeFolder</name>
    <message>
        <source>%1 is a link</source>
        <translation>%1 はリンクです</translation>
    </message>
    <message>
        <source>%1 is not a folder</source>
        <translation>%1 はフォルダーではありません</translation>
    </message>
    <message>
        <source>%1 belongs to another user</source>
        <translation>%1 は別のユーザーのものです</translation>
    </message>
    <message>
        <source>%1 is open to other users</source>
        <translation>%1 は他のユーザーにも開かれています</translation>
    </message>
    <message>
        <source>%1 is not an absolute path</source>
        <translation>%1 は絶対パスではありません</translation>
    </message>
    <message>
        <source>%1 cannot be made or used: %2</source>
        <translation>%1 を作成も使用もできません: %2</translation>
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
        <translation>%1 を他のユーザーに対して閉じられません: %2</translation>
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
</context>
<context>
    <name>varnatel::SingleInstance</name>
    <message>
        <source>%1; starting without the single-instance check</source>
        <translation>%1。二重起動を確かめずに起動します</translation>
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
    <name>varnatel::TovraneApplication</name>
    <message>
        <source>Only http and https addresses can be opened.</source>
        <translation>開けるのは http と https のアドレスだけです。</translation>
    </message>
    <message>
        <source>The browser could not be started: %1. Is a default web browser set?</source>
        <translation>ブラウザーを起動できませんでした: %1。既定のウェブブラウザーは設定されていますか？</translation>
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
        <translation>更新</translation>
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
        <translation>アドレスが空です。</translation>
    </message>
    <message>
        <source>BACK and NEXT step the number just before the file name&apos;s extension (img007.jpg); this address has none.</source>
        <translation>BACK と NEXT は、ファイル名の拡張子のすぐ前の番号（img007.jpg）を進めます。このアドレスにはありません。</translation>
    </message>
    <message>
        <source>No web browser with Varnatel&apos;s browser link answered, or its tab shows no web page.</source>
        <translation>Varnatel のブラウザーリンクを持つウェブブラウザーが応答しなかったか、そのタブにウェブページが表示されていません。</translation>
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
