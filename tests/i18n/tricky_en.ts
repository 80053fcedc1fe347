<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<!-- Catalogue texts a table maker could get wrong, each compared with what
     Qt's translator gives for the .qm lrelease makes of this file.
     <message><source>commented out</source></message> -->
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>nrflash</name>
    <message>
        <source>引号 &quot;a&quot; &amp; &apos;b&apos; &lt;c&gt; d>e</source>
        <translation>Quotes &quot;a&quot; &amp; &apos;b&apos; &lt;c&gt; d>e</translation>
    </message>
    <message>
        <source>数字 &#20013;&#x6587; &#x1F600;</source>
        <translation>Numbers &#x4E2D;&#25991; &#128512; &#xe9;&#233;</translation>
    </message>
    <message>
        <source>两行
文字</source>
        <translation>Two
lines</translation>
    </message>
    <message>
        <source>控制<byte value="x1b"/>[31m字符<byte value="9"/>回车<byte value="xd"/></source>
        <translation>Control<byte value="x1b"/>[31m chars<byte value="x9"/>tab<byte value="x3000"/>CR<byte value="xd"/></translation>
    </message>
    <message>
        <source><![CDATA[原样 <b> & ]]></source>
        <translation><![CDATA[As is <b> & ]]>and more</translation>
    </message>
    <message>
        <source>未完成</source>
        <translation type="unfinished">Unfinished but given</translation>
    </message>
    <message>
        <source>未翻译</source>
        <translation type="unfinished"></translation>
    </message>
    <message>
        <source>未翻译2</source>
        <translation type="unfinished"/>
    </message>
    <message>
        <source>废弃</source>
        <translation type="obsolete">Obsolete</translation>
    </message>
    <message>
        <source>消失</source>
        <translation type="vanished">Vanished</translation>
    </message>
    <message>
        <source>歧义</source>
        <comment>menu</comment>
        <translation>Ambiguous (menu)</translation>
    </message>
    <message>
        <source>歧义</source>
        <translation>Ambiguous</translation>
    </message>
    <message>
        <source>只有歧义</source>
        <comment>only</comment>
        <translation>Only with a disambiguation</translation>
    </message>
    <message>
        <source>两种歧义</source>
        <comment>a</comment>
        <translation>Two, A</translation>
    </message>
    <message>
        <source>两种歧义</source>
        <comment>b</comment>
        <translation>Two, B</translation>
    </message>
    <message>
        <source>废弃的无歧义</source>
        <comment>kept</comment>
        <translation>Kept with a disambiguation</translation>
    </message>
    <message>
        <source>废弃的无歧义</source>
        <translation type="obsolete">Obsolete without one</translation>
    </message>
    <message numerus="yes">
        <source>%n 空的歧义</source>
        <comment>a</comment>
        <translation>
            <numerusform>%n empty, A</numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 空的歧义</source>
        <comment>b</comment>
        <translation>
            <numerusform>%n empty, B</numerusform>
            <numerusform>%n empties, B</numerusform>
        </translation>
    </message>
    <message>
        <source>空</source>
        <translation></translation>
    </message>
    <message>
        <source>相同</source>
        <translation>相同</translation>
    </message>
    <message numerus="yes">
        <source>%n 个文件</source>
        <translation>
            <numerusform>%n file</numerusform>
            <numerusform>%n files</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 个只一种</source>
        <translation>
            <numerusform>%n only one form</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 个三种</source>
        <translation>
            <numerusform>%n one</numerusform>
            <numerusform>%n two</numerusform>
            <numerusform>%n three</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 个未完成</source>
        <translation type="unfinished">
            <numerusform></numerusform>
            <numerusform>%n unfinished</numerusform>
        </translation>
    </message>
    <message numerus="yes">
        <source>%n 个未完成单数</source>
        <translation type="unfinished">
            <numerusform>%n unfinished one</numerusform>
            <numerusform></numerusform>
        </translation>
    </message>
    <message>
        <source>空白  保留 </source>
        <translation>  spaces kept  </translation>
    </message>
    <message>
        <source>分号;方括号[x]反斜杠\n</source>
        <translation>semicolon;bracket[x]backslash\n ${VAR} "quoted" \x41 */ ??=</translation>
    </message>
    <message>
        <source>单引号属性</source>
        <translation type='unfinished'>single-quoted attribute</translation>
    </message>
</context>
<context>
    <name>nrflash::Other</name>
    <message>
        <source>歧义</source>
        <translation>Ambiguous elsewhere</translation>
    </message>
</context>
</TS>
