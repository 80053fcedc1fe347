<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="en_US" sourcelanguage="zh_CN">
<context>
    <name>nrflash</name>
    <message>
        <source>两次</source>
        <translation>Twice</translation>
    </message>
    <message>
        <source>两次</source>
        <translation>Twice again</translation>
    </message>
</context>
</TS>
