// The verification code found in SMS texts of the shapes Chinese services
// send, one case a line: the text (GBK literal) and the code, or "" for none.
#include "protocol/sms_code.h"

#include <gtest/gtest.h>

namespace {

struct Case {
  const char* sms;
  const char* code;
};

constexpr Case kCases[] = {
    // A cue, the code after it.
    {"【腾讯】验证码：123456，5分钟内有效，请勿泄露。", "123456"},
    {"您的验证码是 8842，请在10分钟内完成验证。", "8842"},
    {"【淘宝】校验码 20931708，切勿告知他人。", "20931708"},
    {"动态码为[553201]，用于登录。", "553201"},
    {"【京东】确认码：（７７８１２３），如非本人操作请忽略。", "778123"},
    {"激活码 A7K2P9 已发送，请在App中输入。", "A7K2P9"},
    {"您的码为 4096。", "4096"},
    // A cue, the code before it.
    {"123456是您的验证码，请妥善保管。", "123456"},
    {"【美团】902211（动态码），5分钟内有效。", "902211"},
    // Spaced digits right after a cue.
    {"验证码：1 2 3 4 5 6，请勿转发。", "123456"},
    {"Your code is 1 2 3 4", "1234"},
    // Groups of digits of one length right after a cue.
    {"Your WhatsApp code: 123-456. Don't share this code with others", "123456"},
    {"您的验证码是 482 913，请勿泄露", "482913"},
    {"Your verification code is: 48-29-13", "482913"},
    {"验证码 1234 5678", "12345678"},
    // Groups that are no code: a date, and more than eight digits.
    {"验证码已于 2024-05-06 发送", ""},
    {"验证码 123 456 789", ""},
    // Nine spaced digits are no code, nor are the last eight of them.
    {"验证码 1 2 3 4 5 6 7 8 9", ""},
    // English texts.
    {"Your verification code is 482913. It expires in 5 minutes.", "482913"},
    {"[Steam] Code: X4F9K2", "X4F9K2"},
    {"Use 7351 as your login code.", "7351"},
    {"Your code is valid for 5min: 660912", "660912"},
    // Two numbers, one a phone number or a signature.
    {"尊敬的13800138000用户，验证码 615230。", "615230"},
    {"尊敬的138 0013 8000用户，您的登录数字为 615230。", "615230"},
    {"【12306】您的取票号 E5432109，取票凭证 2791。", "2791"},
    {"您的手机138＊＊＊＊6678登录数字 8891", "8891"},
    {"【中国银行】您的动态密码是 482913，尾号5678的卡正在网上支付。", "482913"},
    {"动态密码 A1B2C3，请勿泄露", "A1B2C3"},
    {"取件数字 5521，如有疑问请拨打 10086", "5521"},
    // Many numbers around the cue: a card's tail, a date, a time, an amount,
    // a line to call, a count of minutes with a space.
    {"【中国建设银行】您尾号5678的储蓄卡05月06日12:30支出人民币1200.00元，验证码654321。", "654321"},
    {"【中国联通】您的短信验证码为8829，请于2分钟内输入。客服热线10010", "8829"},
    {"【网易】您的验证码为 482913 ，请于 2 分钟内填写。", "482913"},
    {"验证码：482913\n有效期 5min", "482913"},
    {"G-482913 is your Google verification code.", "482913"},
    // No cue: the one run of 4 to 8 digits beside quantities.
    {"Your OTP for txn of INR 1200.00 at AMAZON is 482913. Valid for 10 mins.", "482913"},
    {"您于2024-05-06 12:30申请登录，校验数字 3862，金额￥1200.50。", "3862"},
    {"登录请求：9921，有效期30分钟，共消费1200元。", "9921"},
    {"本次共消费 1200 元，取件数字 5521", "5521"},
    {"收款 ￥ 1200，登录数字 482913", "482913"},
    {"RMB 1200 paid. Your PIN: 8812", "8812"},
    {"2024年05月06日 您的数字 5512", "5512"},
    {"数字 ４４５５ 请输入", "4455"},
    {"您于２０２４－０５－０６登录，校验数字 3862", "3862"},
    {"您于２０２４／０５／０６登录，校验数字 3862", "3862"},
    {"交易 8080 与 8080 相同", "8080"},
    // Ambiguous or absent: nothing.
    {"验证码123456，校验码654321", ""},
    {"订单 1234 与 5678 已发货", ""},
    {"您的包裹已到驿站，请凭取件信息领取。", ""},
    {"您的号码13800138000已开通", ""},
    {"2024-05-06 12:30 余额 1200.50元，有效期1440分钟", ""},
    {"您的验证码已失效，请重新获取。", ""},
    // A cue followed by a phone number only: the number is no code.
    {"您正在登录，验证码已发送到尾号为1234的手机，请查收。", ""},
    {"验证码已发送至 138 0013 8000，请注意查收", ""},
    {"您的订单 8812 已提交，验证码已发送至您的手机", ""},
    {"您的验证码已生成：482913", "482913"},
    {"验证码已发送至138****8000，请注意查收", ""},
    {"【工商银行】您尾号1234卡消费 100 元，客服95588", ""},
    {"密码 abc123 已重置", ""},
    {"code", ""},
    {"", ""},
    // Read by characters: 丄 (81 41) and 丅 (81 42) have ASCII letters as
    // trail bytes; read by bytes this would be the code "A12B34".
    {"验证码 \x81\x41" "12" "\x81\x42" "34", ""},
    // A lone lead byte is one unknown character: before a digit it takes
    // none of it; at the end it is nothing.
    {"验证码\x81" "482913", "482913"},
    {"验证码 482913\x81", "482913"},
    {"\x81", ""},
};

TEST(SmsCode, FindsTheCodeOrNothing) {
  for (const Case& c : kCases) {
    EXPECT_EQ(FindVerificationCode(c.sms), c.code) << c.sms;
  }
}

}  // namespace
